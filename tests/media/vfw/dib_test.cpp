// Packed bitmaps as decoders hand them out: colour tables of every size, header sizes, row order, the
// 5-6-5 masks, and depths below 8 bits expanded with the leftmost pixel in the high bits.
#include <gtest/gtest.h>

#include <vector>

#include "media/vfw/dib.h"
#include "support/testkit.h"

namespace {

// A bitmap in memory: a 40-byte info header padded with zeros to header bytes, then the table
// entries, then the rows exactly as stored. By default it is 3 × 2 at 8 bits.
struct Dib {
  uint32_t header = 40;
  int32_t width = 3, height = 2;
  uint16_t bits = 8;
  uint32_t compression = 0, used = 0;
  std::vector<uint32_t> table;  // entries (0x00RRGGBB) or masks
  std::vector<uint8_t> rows;    // stored rows
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b;
    testkit::put_u32(&b, header);
    testkit::put_u32(&b, static_cast<uint32_t>(width));
    testkit::put_u32(&b, static_cast<uint32_t>(height));
    testkit::put_u16(&b, 1);
    testkit::put_u16(&b, bits);
    testkit::put_u32(&b, compression);
    // 4+4+4+2+2+4 bytes so far, then three zero u32 values, used, and one more zero, which makes
    // 40 bytes.
    for (int i = 0; i < 3; ++i) testkit::put_u32(&b, 0);
    testkit::put_u32(&b, used);
    testkit::put_u32(&b, 0);
    // A larger header is zero-filled, so with 108 the table starts at byte 108.
    b.resize(header, 0);
    for (uint32_t t : table) testkit::put_u32(&b, t);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
  }
};

// Parses the bytes, fills a scratch buffer sized by dib_picture_scratch, and returns the rows
// top-down without padding, each width * picture_bits / 8 bytes long.
std::vector<uint8_t> picture(const std::vector<uint8_t>& bytes, DibFrame* f, ptrdiff_t* pitch_out = nullptr) {
  EXPECT_TRUE(dib_parse(bytes.data(), bytes.size(), f));
  // One extra byte of 0xEE after the scratch buffer must still be intact afterwards; otherwise
  // dib_picture wrote past the size it asked for.
  std::vector<uint8_t> scratch(dib_picture_scratch(*f) + 1, 0xEE);
  ptrdiff_t pitch = 0;
  const uint8_t* top = dib_picture(bytes.data(), *f, scratch.data(), &pitch);
  EXPECT_EQ(0xEE, scratch.back());
  if (pitch_out) *pitch_out = pitch;
  const size_t row = static_cast<size_t>(f->width) * f->picture_bits / 8;
  std::vector<uint8_t> out;
  // Rows are reached as top + y * pitch, so the copy works whichever row order the pitch
  // describes.
  for (int32_t y = 0; y < f->height; ++y) out.insert(out.end(), top + y * pitch, top + y * pitch + row);
  return out;
}

TEST(Dib, EightBitsWithShortAndFullTablesAndBothRowOrders) {
  // used 0 means a full 256-entry table, and used 3 means a short one.
  for (uint32_t used : {0u, 3u}) {
    for (bool top_down : {false, true}) {
      Dib d;
      d.used = used;
      d.height = top_down ? -2 : 2;
      d.table.resize(used ? used : 256, 0);
      d.table[1] = 0x102030;
      d.table[2] = 0xA0B0C0;
      // Stored rows: first the bottom one unless top-down; rows padded to 4 bytes.
      d.rows = {1, 2, 0, 9, 2, 1, 1, 9};
      DibFrame f;
      std::vector<uint8_t> px = picture(d.bytes(), &f);
      EXPECT_EQ(used ? 3u : 256u, f.colours);
      // The offset is 40 + 3*4 = 52, or 40 + 256*4 = 1064.
      EXPECT_EQ(40u + (used ? 12u : 1024u), f.pixel_offset);
      // Bottom-up, the first stored row {1, 2, 0} is the bottom one, so the top row is {2, 1, 1};
      // each 9 is a padding byte.
      const std::vector<uint8_t> want = top_down ? std::vector<uint8_t>{1, 2, 0, 2, 1, 1} : std::vector<uint8_t>{2, 1, 1, 1, 2, 0};
      EXPECT_EQ(want, px);
      uint8_t palette[768] = {};
      EXPECT_TRUE(dib_palette(d.bytes().data(), f, palette));
      // Entry 1 (0x102030) fills bytes 3 to 5 as 0x10, 0x20, 0x30; entry 2 puts its blue value,
      // 0xC0, in byte 8.
      EXPECT_EQ(0x10, palette[3]);
      EXPECT_EQ(0x30, palette[5]);
      EXPECT_EQ(0xC0, palette[8]);
      // A second call for the same unchanged table is expected to return false.
      EXPECT_FALSE(dib_palette(d.bytes().data(), f, palette));
    }
  }
}

TEST(Dib, LargerHeadersPlaceTheTableAfterThemselves) {
  Dib d;
  d.header = 108;
  d.used = 2;
  d.table = {0x000000, 0xFFFFFF};
  d.height = 1;
  d.rows = {1, 0, 1, 0};
  DibFrame f;
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 1}), picture(d.bytes(), &f));
  // 108 header bytes + 2 entries × 4 = 116.
  EXPECT_EQ(116u, f.pixel_offset);
}

TEST(Dib, OneAndFourBitsExpandWithTheLeftPixelHigh) {
  Dib four;
  four.bits = 4;
  four.width = 5;
  four.height = 1;
  four.used = 16;
  four.table.assign(16, 0);
  // Each byte holds two pixels, high nibble first: 0x12 gives 1, 2. The width of 5 leaves the F of
  // 0x5F unused, and the last byte pads the row to 4.
  four.rows = {0x12, 0x34, 0x5F, 0};
  DibFrame f;
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), picture(four.bytes(), &f));
  EXPECT_EQ(8, f.picture_bits);
  Dib one;
  one.bits = 1;
  one.width = 10;
  one.height = 1;
  one.table = {0, 0xFFFFFF};
  // 0xA5 is 10100101 and 0xC0 begins with 11, which gives the ten pixels in order, leftmost bit
  // first.
  one.rows = {0xA5, 0xC0, 0, 0};
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1, 1, 1}), picture(one.bytes(), &f));
}

TEST(Dib, SixteenBitMasks) {
  Dib d;
  d.bits = 16;
  d.compression = 3;
  d.width = 2;
  d.height = 1;
  d.table = {0xF800, 0x07E0, 0x001F};
  // Little-endian words: 0xF800 is full red and 0x07E0 is full green.
  d.rows = {0x00, 0xF8, 0xE0, 0x07};  // pure red, pure green (5-6-5)
  DibFrame f;
  std::vector<uint8_t> px = picture(d.bytes(), &f);
  EXPECT_TRUE(f.rgb565);
  EXPECT_EQ(32, f.picture_bits);
  // Each pixel becomes 4 bytes ordered blue, green, red, unused, so red sets byte 2 and green sets
  // byte 5.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 0, 0}), px);
  // 5-5-5 masks are not 5-6-5, so the pixels stay 16-bit and come back exactly as stored.
  d.table = {0x7C00, 0x03E0, 0x001F};
  px = picture(d.bytes(), &f);
  EXPECT_FALSE(f.rgb565);
  EXPECT_EQ(16, f.picture_bits);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0xF8, 0xE0, 0x07}), px);
}

// Each case fails one rule. For example, 24-bit rows 3 wide take 9 bytes padded to 12, so two rows
// need 24 bytes and 23 are given; and an 8-bit table with used 0 needs 256 entries, but 100 are
// given.
TEST(Dib, LayoutsThatAreRefused) {
  struct Case {
    const char* why;
    Dib d;
    size_t cut;
  } cases[] = {
      {"rows cut short", Dib{40, 3, 2, 24, 0, 0, {}, std::vector<uint8_t>(23)}, 0},
      {"table cut short", Dib{40, 3, 2, 8, 0, 0, std::vector<uint32_t>(100), {}}, 0},
      {"run-length", Dib{40, 3, 2, 8, 1, 0, std::vector<uint32_t>(256), std::vector<uint8_t>(8)}, 0},
      {"odd masks", Dib{40, 1, 1, 16, 3, 0, {0xF00, 0xF0, 0xF}, std::vector<uint8_t>(4)}, 0},
      {"2 bits", Dib{40, 3, 2, 2, 0, 0, std::vector<uint32_t>(4), std::vector<uint8_t>(8)}, 0},
      {"no width", Dib{40, 0, 2, 24, 0, 0, {}, std::vector<uint8_t>(8)}, 0},
      {"no height", Dib{40, 3, 0, 24, 0, 0, {}, {}}, 0},
      {"huge", Dib{40, 40000, 1, 24, 0, 0, {}, {}}, 0},
      {"header past the data", Dib{400, 1, 1, 24, 0, 0, {}, {}}, 50},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = c.d.bytes();
    // Cutting the bytes to 50 leaves the stated 400-byte header extending past the end of the
    // data.
    if (c.cut) b.resize(c.cut);
    DibFrame f;
    EXPECT_FALSE(dib_parse(b.data(), b.size(), &f)) << c.why;
  }
}

}  // namespace
