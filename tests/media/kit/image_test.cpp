// Kit pictures: allocation bounds and layout, and the two palette conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "media/kit/kit.h"

namespace {

struct Picture {
  KitImage image{};
  ~Picture() { freeimage(&image); }
};

// Expected pitch is the row's byte count rounded up to a multiple of 4: 33 pixels at 1 bit are 5
// bytes, giving 8; 9 at 4 bits are 5 bytes, giving 8; 5 at 24 bits are 15, giving 16; 8193 at 24
// bits are 24579, giving 24580. Widths above 32768 are refused, as are depths 2 and 16.
TEST(KitImage, AllocimageBoundsSizesAndDepths) {
  const struct {
    int32_t width, height, bits, result, pitch;
  } cases[] = {
      {1, 1, 1, KIT_OK, 4},        {33, 2, 1, KIT_OK, 8},       {7, 3, 4, KIT_OK, 4},
      {9, 3, 4, KIT_OK, 8},        {5, 1, 8, KIT_OK, 8},        {5, 1, 24, KIT_OK, 16},
      {3, 1, 32, KIT_OK, 12},      {8193, 2, 24, KIT_OK, 24580}, {32768, 1, 8, KIT_OK, 32768},
      {0, 5, 8, KIT_BAD_ARG, 0},   {5, 0, 8, KIT_BAD_ARG, 0},   {-1, 5, 8, KIT_BAD_ARG, 0},
      {32769, 1, 8, KIT_BAD_ARG, 0}, {5, 5, 2, KIT_BAD_ARG, 0}, {5, 5, 16, KIT_BAD_ARG, 0},
      {32768, 32768, 24, KIT_BAD_ARG, 0},  // past 1 GiB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    Picture p;
    // The 0x5A fill means a failed call must clear the fields itself. Pixels is reset to null so
    // the destructor's freeimage never sees a junk pointer if allocimage leaves it alone.
    std::memset(&p.image, 0x5A, sizeof p.image);
    p.image.pixels = nullptr;
    ASSERT_EQ(allocimage(&p.image, c.width, c.height, c.bits), c.result);
    if (c.result != KIT_OK) {
      // A failure leaves the descriptor zeroed, so freeing it does nothing.
      EXPECT_EQ(p.image.pixels, nullptr);
      EXPECT_EQ(p.image.width, 0);
      continue;
    }
    EXPECT_EQ(p.image.pitch, c.pitch);
    EXPECT_EQ(p.image.pitch, kit_pitch(c.width, c.bits));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.image.pixels) % 4, 0u);
    // Zeroed, and every byte of every row may be written.
    for (int64_t i = 0; i < int64_t(p.image.pitch) * c.height; i += 97) ASSERT_EQ(p.image.pixels[i], 0);
    // Writing the buffer's last byte runs past the end if fewer than pitch × height bytes were
    // allocated.
    p.image.pixels[int64_t(p.image.pitch) * c.height - 1] = 1;
    // Paletted depths get 2^bits entries. For 4 bits that is 16, with entry 0 starting at 0 and
    // entry 15 holding 255 in its third byte.
    if (c.bits <= 8) {
      EXPECT_EQ(p.image.colors, 1 << c.bits);
      EXPECT_EQ(p.image.palette[0][0], 0);
      EXPECT_EQ(p.image.palette[(1 << c.bits) - 1][2], 255);
    } else {
      EXPECT_EQ(p.image.colors, 0);
    }
  }
  EXPECT_EQ(allocimage(nullptr, 1, 1, 8), KIT_BAD_ARG);
  freeimage(nullptr);
  // The first freeimage resets pixels to null, so the second call and the destructor's call find
  // nothing to free.
  Picture twice;
  ASSERT_EQ(allocimage(&twice.image, 4, 4, 8), KIT_OK);
  freeimage(&twice.image);
  EXPECT_EQ(twice.image.pixels, nullptr);
  freeimage(&twice.image);
}

TEST(KitImage, ConvertpaltorgbLooksEveryDepthUpInThePalette) {
  for (int32_t bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    Picture src, dst;
    ASSERT_EQ(allocimage(&src.image, 13, 5, bits), KIT_OK);
    ASSERT_EQ(allocimage(&dst.image, 13, 5, 24), KIT_OK);
    const int colors = 1 << bits;
    for (int i = 0; i < colors; ++i) {
      src.image.palette[i][0] = static_cast<uint8_t>(i * 3);
      src.image.palette[i][1] = static_cast<uint8_t>(i * 5);
      src.image.palette[i][2] = static_cast<uint8_t>(255 - i);
    }
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 13; ++x) {
        // Pixels pack most significant bits first, with per pixels to a byte. At 4 bits, x = 3
        // lands in byte 1 with shift 8 − 4·2 = 0 (the low nibble); at 1 bit, x = 0 takes shift 7.
        // OR-ing works because allocimage zeroes the buffer.
        const int v = (x * 7 + y) % colors, per = 8 / bits;
        src.image.pixels[y * src.image.pitch + x / per] |= static_cast<uint8_t>(v << (8 - bits * (x % per + 1)));
      }
    }
    ASSERT_EQ(convertpaltorgb(&src.image, &dst.image), KIT_OK);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 13; ++x) {
        const int v = (x * 7 + y) % colors;
        // Each 24-bit destination pixel's three bytes must equal its palette entry in the same
        // byte order.
        const uint8_t* p = dst.image.pixels + y * dst.image.pitch + 3 * x;
        ASSERT_EQ(std::memcmp(p, src.image.palette[v], 3), 0) << x << "," << y;
      }
    }
  }
  Picture a, b, c;
  ASSERT_EQ(allocimage(&a.image, 4, 4, 8), KIT_OK);
  ASSERT_EQ(allocimage(&b.image, 5, 4, 24), KIT_OK);
  ASSERT_EQ(allocimage(&c.image, 4, 4, 8), KIT_OK);
  EXPECT_EQ(convertpaltorgb(&a.image, &b.image), KIT_BAD_ARG);  // sizes differ
  EXPECT_EQ(convertpaltorgb(&a.image, &c.image), KIT_BAD_ARG);  // not 24-bit
  EXPECT_EQ(convertpaltorgb(nullptr, &b.image), KIT_BAD_ARG);
}

TEST(KitImage, ConvertrgbtopalKeepsFewColoursExactlyAndCutsManyByMedian) {
  Picture few, many, out;
  ASSERT_EQ(allocimage(&few.image, 31, 17, 32), KIT_OK);
  ASSERT_EQ(allocimage(&many.image, 64, 64, 24), KIT_OK);
  ASSERT_EQ(allocimage(&out.image, 31, 17, 8), KIT_OK);
  // 12 colours.
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 31; ++x) {
      // The 32-bit source uses 4 bytes per pixel; only the first three are set and compared.
      uint8_t* p = few.image.pixels + y * few.image.pitch + 4 * x;
      // k runs through 0 to 11, and k·20 differs for each, so the picture has exactly 12 distinct
      // colours. That is under the limit of 16, so the palette can hold them unchanged.
      const int k = (x / 3 + y) % 12;
      p[0] = static_cast<uint8_t>(k * 20), p[1] = static_cast<uint8_t>(255 - k), p[2] = static_cast<uint8_t>(k * k);
    }
  }
  ASSERT_EQ(convertrgbtopal(16, &few.image, &out.image), KIT_OK);
  EXPECT_EQ(out.image.colors, 12);
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 31; ++x) {
      const uint8_t* p = few.image.pixels + y * few.image.pitch + 4 * x;
      ASSERT_EQ(std::memcmp(out.image.palette[out.image.pixels[y * out.image.pitch + x]], p, 3), 0);
    }
  }
  // A smooth field of 4096 colours into 64 entries: every pixel close to its own colour.
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = many.image.pixels + y * many.image.pitch + 3 * x;
      // Red and green each take 64 values in steps of 4, so every (x, y) gives a different colour:
      // 4096 in all.
      p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 4), p[2] = static_cast<uint8_t>((x + y) * 2);
    }
  }
  Picture small;
  ASSERT_EQ(allocimage(&small.image, 64, 64, 8), KIT_OK);
  ASSERT_EQ(convertrgbtopal(64, &many.image, &small.image), KIT_OK);
  EXPECT_LE(small.image.colors, 64);
  EXPECT_GE(small.image.colors, 32);
  int worst = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t index = small.image.pixels[y * small.image.pitch + x];
      ASSERT_LT(index, small.image.colors);
      const uint8_t* p = many.image.pixels + y * many.image.pitch + 3 * x;
      // worst is the largest per-channel gap between any pixel and its palette entry.
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(p[k]) - int(small.image.palette[index][k])));
    }
  }
  EXPECT_LE(worst, 40);
  // A limit of 1 or 257 is refused, while 16 and 64 are taken above.
  EXPECT_EQ(convertrgbtopal(1, &many.image, &small.image), KIT_BAD_ARG);
  EXPECT_EQ(convertrgbtopal(257, &many.image, &small.image), KIT_BAD_ARG);
  EXPECT_EQ(convertrgbtopal(16, &few.image, &small.image), KIT_BAD_ARG);  // sizes differ
}

}  // namespace
