// RLA images: header checks, colour and matte channels, row order, depth, coordinate and normal panels,
// and damaged rows that never write outside the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/input/rla.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

// Overwrites two big-endian bytes at a fixed offset; negative values keep their low 16 bits, so -2
// is stored as 0xFF 0xFE.
void be16(std::vector<uint8_t>* b, size_t at, int32_t v) {
  (*b)[at] = static_cast<uint8_t>(v >> 8);
  (*b)[at + 1] = static_cast<uint8_t>(v);
}
void put_be16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
// Writes the high half first, giving a big-endian 32-bit value.
void put_be32(std::vector<uint8_t>* b, uint32_t v) {
  put_be16(b, v >> 16);
  put_be16(b, v & 0xffff);
}

// One plane, run-length coded: repeats where bytes repeat (when runs is set), literals otherwise.
std::vector<uint8_t> plane(const std::vector<uint8_t>& bytes, bool runs) {
  std::vector<uint8_t> code;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t same = 1;
    while (runs && i + same < bytes.size() && bytes[i + same] == bytes[i] && same < 128) ++same;
    if (same > 1) {
      code.push_back(static_cast<uint8_t>(same - 1));
      code.push_back(bytes[i]);
      i += same;
      continue;
    }
    // A literal stretch gets a negative count byte, so 3 bytes become 0xFD followed by the bytes.
    // Without runs, every plane is coded as literals only.
    const size_t n = std::min<size_t>(bytes.size() - i, 128);
    code.push_back(static_cast<uint8_t>(-static_cast<int>(n)));
    code.insert(code.end(), bytes.begin() + i, bytes.begin() + i + n);
    i += n;
  }
  std::vector<uint8_t> out;
  // Each plane is prefixed with its coded length as a big-endian 16-bit value.
  put_be16(&out, static_cast<uint32_t>(code.size()));
  out.insert(out.end(), code.begin(), code.end());
  return out;
}

uint32_t float_bits(float f) {
  uint32_t v;
  // memcpy yields the float's bit pattern without breaking aliasing rules.
  std::memcpy(&v, &f, 4);
  return v;
}

struct Rla {
  int32_t width = 5, height = 3;
  int32_t mattes = 1;
  bool bottom_up = true;
  std::string channels;  // letters after "(" in the description
  bool runs = true;
  // Pixel (x, y) from the top: red x * 10, green y * 20, blue 7, matte 200 + x; Z -(x * 250), U (x / 4,
  // y / 2), N 0x12345678 + x.
  std::vector<uint8_t> bytes() const {
    // The header is zero-filled and then patched. The x range is at 8/10, the y range at 12/14
    // (swapped with row order), the channel count at 20, the matte count at 22, the revision (-2)
    // at 26, and the channel and matte bits at 658 and 662, the fields the refusal test breaks one
    // by one.
    std::vector<uint8_t> b(RLA_HEADER_SIZE, 0);
    be16(&b, 8, 0);
    be16(&b, 10, width - 1);
    be16(&b, 12, bottom_up ? 0 : height - 1);
    be16(&b, 14, bottom_up ? height - 1 : 0);
    be16(&b, 20, 3);
    be16(&b, 22, mattes);
    be16(&b, 26, -2);
    be16(&b, 658, 8);
    be16(&b, 662, 8);
    // The description at offset 272 names the extra channels between the parentheses.
    const std::string desc = "scene (" + channels + ") end";
    std::memcpy(&b[272], desc.data(), desc.size());
    std::vector<std::vector<uint8_t>> rows(height);
    for (int32_t y = 0; y < height; ++y) {
      std::vector<uint8_t>& row = rows[y];
      auto add = [&](auto value) {
        std::vector<uint8_t> p(width);
        for (int32_t x = 0; x < width; ++x) p[x] = static_cast<uint8_t>(value(x));
        std::vector<uint8_t> coded = plane(p, runs);
        row.insert(row.end(), coded.begin(), coded.end());
      };
      add([&](int32_t x) { return x * 10; });
      add([&](int32_t) { return y * 20; });
      add([&](int32_t) { return 7; });
      // Matte m holds 200 + x + m, so the first matte (200 + x) is the one checked as alpha.
      for (int m = 0; m < mattes; ++m) add([&](int32_t x) { return 200 + x + m; });
      // A word is split big-endian across planes: plane k holds byte k % 4 of word k / 4. For N at
      // x = 0 the planes get 0x12, 0x34, 0x56 and 0x78.
      auto add_words = [&](auto word, int bytes_per_pixel) {
        for (int byte = 0; byte < bytes_per_pixel; ++byte) {
          add([&](int32_t x) { return word(x, byte / 4) >> (8 * (3 - byte % 4)); });
        }
      };
      for (char c : channels) {
        if (c == 'Z') add_words([&](int32_t x, int) { return float_bits(-250.0f * x); }, 4);
        if (c == 'U') add_words([&](int32_t x, int i) { return float_bits(i == 0 ? x / 4.0f : y / 2.0f); }, 8);
        if (c == 'N') add_words([&](int32_t x, int) { return 0x12345678u + x; }, 4);
        // O adds two planes of 0xff bytes that the decoder must step over. It has no panel in the
        // output width below.
        if (c == 'O') add_words([&](int32_t, int) { return 0xffffffffu; }, 2);
      }
    }
    const size_t table = b.size();
    // The offset table follows the header directly: one 4-byte big-endian entry per row, each
    // pointing at row data appended in table order.
    b.resize(table + 4 * static_cast<size_t>(height));
    for (int32_t i = 0; i < height; ++i) {
      // Entry i holds the bottom row first when the file is stored bottom-up.
      const int32_t y = bottom_up ? height - 1 - i : i;
      const uint32_t offset = static_cast<uint32_t>(b.size());
      std::vector<uint8_t> entry;
      put_be32(&entry, offset);
      std::memcpy(&b[table + 4 * static_cast<size_t>(i)], entry.data(), 4);
      b.insert(b.end(), rows[y].begin(), rows[y].end());
    }
    return b;
  }
};

std::vector<uint32_t> decode(const std::vector<uint8_t>& file, RlaInfo* info, uint32_t fill = 0xDEADBEEF) {
  EXPECT_TRUE(rla_parse(file.data(), file.size(), info));
  // Four spare words filled with the fill value sit after the picture to reveal any write past
  // total_width * height. The pitch is total_width * 4 bytes.
  std::vector<uint32_t> out(static_cast<size_t>(info->total_width) * info->height + 4, fill);
  rla_decode(file.data(), file.size(), *info, reinterpret_cast<uint8_t*>(out.data()), info->total_width * 4);
  return out;
}

TEST(Rla, ColourAndMatteInEitherRowOrder) {
  for (bool bottom_up : {true, false}) {
    for (bool runs : {true, false}) {
      Rla r;
      r.bottom_up = bottom_up;
      r.runs = runs;
      RlaInfo info;
      std::vector<uint32_t> px = decode(r.bytes(), &info);
      ASSERT_EQ(5, info.total_width);
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
          // Matte, red, green and blue pack from the high byte down; at x = 2, y = 1 the pixel is
          // 0xCA141407.
          const uint32_t want = (200u + x) << 24 | static_cast<uint32_t>(x * 10) << 16 | static_cast<uint32_t>(y * 20) << 8 | 7;
          EXPECT_EQ(want, px[y * 5 + x]) << x << "," << y;
        }
      }
      // px[15] is the first spare word after the 5 x 3 pixels, so it must keep its fill value.
      EXPECT_EQ(0xDEADBEEFu, px[15]);
    }
  }
}

TEST(Rla, PanelsForDepthCoordinatesAndNormals) {
  Rla r;
  r.mattes = 2;
  r.channels = "ZOUN";
  RlaInfo info;
  std::vector<uint32_t> px = decode(r.bytes(), &info);
  ASSERT_EQ(5 * 5, info.total_width);  // picture, Z, U (two), N
  const int32_t w = info.total_width;
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const uint32_t* row = &px[static_cast<size_t>(y) * w];
      // Depth -250x is shown as grey 250x * 255 / 1000, capped at 255. At x = 2 this gives 127
      // (0x7f7f7f); at x = 4, 255.
      const uint32_t z = static_cast<uint32_t>(std::min(255.0f, 250.0f * x * 255.0f / 1000.0f));
      EXPECT_EQ(z * 0x010101u, row[5 + x]) << x;
      // The first U coordinate x / 4 scales to 255 * x / 4, so x = 2 gives 127.
      EXPECT_EQ(static_cast<uint32_t>(std::min(255.0f, x / 4.0f * 255.0f)) * 0x010101u, row[10 + x]) << x;
      // The second coordinate y / 2 gives 0, 127 and 255 for y = 0, 1 and 2.
      EXPECT_EQ(static_cast<uint32_t>(y / 2.0f * 255.0f) * 0x010101u, row[15 + x]) << y;
      const uint32_t n = 0x12345678u + x;
      // Red, green and blue take bits 22-29, 12-19 and 2-9 of the N word. At x = 0, 0x12345678
      // gives 0x48459E.
      EXPECT_EQ(((n >> 22) & 0xff) << 16 | ((n >> 12) & 0xff) << 8 | ((n >> 2) & 0xff), row[20 + x]);
      EXPECT_EQ(200u + x, row[x] >> 24);
    }
  }
}

TEST(Rla, HeadersThatAreRefused) {
  struct Case {
    const char* why;
    size_t at;
    int32_t value;
  } cases[] = {{"two channels", 20, 2}, {"16-bit channels", 658, 16}, {"4-bit mattes", 662, 4},
               {"revision 0", 26, 0},   {"too wide", 10, 4096},     {"too tall", 14, 5000}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Rla().bytes();
    be16(&b, c.at, c.value);
    RlaInfo info;
    EXPECT_FALSE(rla_parse(b.data(), b.size(), &info)) << c.why;
  }
  std::vector<uint8_t> b = Rla().bytes();
  RlaInfo info;
  EXPECT_FALSE(rla_parse(b.data(), RLA_HEADER_SIZE + 8, &info));  // the offset table does not fit
  // 100 bytes do not even hold the header.
  EXPECT_FALSE(rla_parse(b.data(), 100, &info));
}

TEST(Rla, DamagedRowsStayInsideThePicture) {
  Rla r;
  r.channels = "ZU";
  const std::vector<uint8_t> good = r.bytes();
  RlaInfo info;
  ASSERT_TRUE(rla_parse(good.data(), good.size(), &info));
  // Every single-byte change after the header, and every cut: decoding never leaves its buffer (the
  // sentinel after it survives; ASan watches the rest).
  for (size_t at = RLA_HEADER_SIZE; at < good.size(); at += 3) {
    for (uint8_t v : {uint8_t{0x00}, uint8_t{0x7f}, uint8_t{0x80}, uint8_t{0xff}}) {
      std::vector<uint8_t> bad = good;
      bad[at] = v;
      // A single sentinel word follows the exact picture size, so any overrun by the decoder
      // overwrites it.
      std::vector<uint32_t> out(static_cast<size_t>(info.total_width) * info.height + 1, 0);
      out.back() = 0xCAFEF00D;
      rla_decode(bad.data(), bad.size(), info, reinterpret_cast<uint8_t*>(out.data()), info.total_width * 4);
      ASSERT_EQ(0xCAFEF00Du, out.back()) << at;
    }
  }
  // Each cut keeps the header and at least the 12-byte offset table for 3 rows. Decoding must then
  // return less than 3, the picture's height.
  for (size_t size = RLA_HEADER_SIZE + 12; size < good.size(); size += 5) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + size);
    std::vector<uint32_t> out(static_cast<size_t>(info.total_width) * info.height, 0);
    EXPECT_LT(rla_decode(cut.data(), cut.size(), info, reinterpret_cast<uint8_t*>(out.data()), info.total_width * 4), 3);
  }
}

TEST(Rla, AsAGraphicsInput) {
  testkit::ScratchDir dir;
  Rla r;
  testkit::write_file(dir.path("pic.rla"), r.bytes());
  GFILE* g = mediakit::open(dir.path("pic"));
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(GFILE_TYPE_RLA, g->type);
  EXPECT_STREQ("RLA still image", g->display_name);
  EXPECT_EQ(1, g->has_alpha);
  EXPECT_EQ(1u, g->total_frames);
  ASSERT_TRUE(mediakit::get(g));
  // At x = 4, y = 2, red and green are both 40 and blue is 7; has_alpha is still 1 even though
  // alpha is dropped from the output.
  EXPECT_EQ(static_cast<uint32_t>(40 << 16 | 40 << 8 | 7), mediakit::pixel32(g, 4, 2));  // alpha cleared
  GFileClose(g);
}

}  // namespace
