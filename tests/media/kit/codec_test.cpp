// Our own BMP, PCX and TGA readers on hand-made files: run-length streams that move, cross rows or run
// past the picture, odd palettes and offsets, mirrored and flipped pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/kit/kit.h"
#include "support/testkit.h"

namespace {

using testkit::put_u16;
using testkit::put_u32;
using testkit::put_u8;
using Bytes = std::vector<uint8_t>;

// Appends bytes one by one (vector::insert trips a false out-of-bounds warning of GCC 12 at -O3).
void append(Bytes* b, const Bytes& more) {
  for (uint8_t v : more) b->push_back(v);
}

struct Picture {
  KitImage image{};
  Picture(int32_t w, int32_t h, int32_t bits) { allocimage(&image, w, h, bits); }
  ~Picture() { freeimage(&image); }
  // Row y from the top.
  const uint8_t* row(int32_t y) const { return image.pixels + (image.height - 1 - y) * image.pitch; }
};

Bytes bmp(int32_t w, int32_t h, int bits, uint32_t compression, const Bytes& palette, uint32_t used,
          const Bytes& pixels, uint32_t offset = 0) {
  Bytes b;
  const uint32_t at = 14 + 40 + static_cast<uint32_t>(palette.size());
  put_u8(&b, 'B'), put_u8(&b, 'M');
  put_u32(&b, at + static_cast<uint32_t>(pixels.size()));
  put_u32(&b, 0);
  put_u32(&b, offset ? offset : at);
  put_u32(&b, 40), put_u32(&b, static_cast<uint32_t>(w)), put_u32(&b, static_cast<uint32_t>(h));
  put_u16(&b, 1), put_u16(&b, static_cast<uint32_t>(bits));
  put_u32(&b, compression), put_u32(&b, static_cast<uint32_t>(pixels.size()));
  put_u32(&b, 0), put_u32(&b, 0), put_u32(&b, used), put_u32(&b, 0);
  append(&b, palette);
  append(&b, pixels);
  return b;
}

Bytes grey_palette(int n) {
  Bytes p;
  for (int i = 0; i < n; ++i) put_u8(&p, i), put_u8(&p, i), put_u8(&p, i), put_u8(&p, 0);
  return p;
}

Bytes tga(int type, int32_t w, int32_t h, int depth, int descriptor, const Bytes& map, int map_first, int map_bits,
          const Bytes& pixels) {
  Bytes b;
  const int entry = (map_bits + 7) / 8;
  put_u8(&b, 0), put_u8(&b, map.empty() ? 0 : 1), put_u8(&b, type);
  put_u16(&b, map_first), put_u16(&b, entry ? static_cast<uint32_t>(map.size() / entry) : 0), put_u8(&b, map_bits);
  put_u16(&b, 0), put_u16(&b, 0), put_u16(&b, w), put_u16(&b, h);
  put_u8(&b, depth), put_u8(&b, descriptor);
  append(&b, map);
  append(&b, pixels);
  return b;
}

Bytes pcx(int32_t w, int32_t h, int planes, int bpl, const Bytes& data) {
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
  b[8] = static_cast<uint8_t>(w - 1), b[10] = static_cast<uint8_t>(h - 1);
  b[65] = static_cast<uint8_t>(planes), b[66] = static_cast<uint8_t>(bpl);
  append(&b, data);
  return b;
}

class OwnCodecs : public ::testing::Test {
 protected:
  std::string put(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.path(name);
    EXPECT_TRUE(testkit::write_file(path, bytes));
    return path;
  }
  testkit::ScratchDir dir_;
};

TEST_F(OwnCodecs, BmpRunLengthMovesStayInsideThePicture) {
  // 4 x 3, bottom row first: a run, a move far to the right, a run there (clipped away), end of line; a
  // literal stretch, a move far up, a run (clipped), end of picture.
  const Bytes rle = {3, 1, 0, 2, 5, 0, 2, 2, 0, 0, 0, 3, 7, 8, 9, 0, 0, 2, 0, 5, 1, 4, 0, 1};
  Picture p(4, 3, 8);
  ASSERT_EQ(loadbmp(put("moves.bmp", bmp(4, 3, 8, 1, grey_palette(16), 16, rle)).c_str(), &p.image), KIT_OK);
  const uint8_t want[3][4] = {{0, 0, 0, 0}, {7, 8, 9, 0}, {1, 1, 1, 0}};
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Bytes(p.row(y), p.row(y) + 4), Bytes(want[y], want[y] + 4)) << y;

  // RLE4: runs alternate the two nibbles; a stream without its end code is damaged but shows its rows.
  const Bytes rle4 = {5, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 0};
  Picture q(5, 3, 8);
  EXPECT_EQ(loadbmp(put("rle4.bmp", bmp(5, 3, 4, 2, grey_palette(16), 16, rle4)).c_str(), &q.image), KIT_BAD_DATA);
  const uint8_t want4[3][5] = {{0, 0, 0, 0, 0}, {3, 4, 5, 6, 0}, {1, 2, 1, 2, 1}};
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Bytes(q.row(y), q.row(y) + 5), Bytes(want4[y], want4[y] + 5)) << y;
}

TEST_F(OwnCodecs, BmpPaletteAndOffsetsAreBoundedByTheFile) {
  // A used-colour count far beyond 256 with the pixels right after 4 entries; then an offset past the
  // end of the file, which is ignored.
  const Bytes pixels = {0, 1, 2, 3};
  Picture p(4, 1, 24);
  ASSERT_EQ(loadbmp(put("used.bmp", bmp(4, 1, 8, 0, grey_palette(4), 100000, pixels)).c_str(), &p.image), KIT_OK);
  EXPECT_EQ(p.row(0)[9], 3);
  ASSERT_EQ(loadbmp(put("offset.bmp", bmp(4, 1, 8, 0, grey_palette(4), 4, pixels, 1u << 30)).c_str(), &p.image), KIT_OK);
  EXPECT_EQ(p.row(0)[6], 2);
  // A run-length picture stored top-down is not allowed.
  Picture q(4, 1, 8);
  KitInfo info;
  EXPECT_EQ(bmpinfo(put("topdown.bmp", bmp(4, -1, 8, 1, grey_palette(4), 4, {4, 1, 0, 1})).c_str(), &info), KIT_BAD_DATA);
}

TEST_F(OwnCodecs, TgaPacketsRunAcrossRowsAndStopAtTheEnd) {
  // 3 x 2 true colour, one run packet for all six pixels and more (the rest is ignored).
  const Bytes run = {0x80 | 7, 10, 20, 30};
  Picture p(3, 2, 24);
  ASSERT_EQ(loadtga(put("run.tga", tga(10, 3, 2, 24, 0, {}, 0, 0, run)).c_str(), &p.image), KIT_OK);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Bytes(p.row(y) + 3 * x, p.row(y) + 3 * x + 3), Bytes({10, 20, 30}));
  }
  // A raw packet whose pixels run out: damaged.
  EXPECT_EQ(loadtga(put("short.tga", tga(10, 3, 2, 24, 0, {}, 0, 0, {5, 1, 2, 3})).c_str(), &p.image), KIT_BAD_DATA);
}

TEST_F(OwnCodecs, TgaOrdersAndColourMaps) {
  // Indices 10 to 13 of a colour map that starts at entry 10, 16-bit entries; top-down, right to left.
  Bytes map;
  for (uint32_t v : {0x7C00u, 0x03E0u, 0x001Fu, 0x7FFFu}) put_u16(&map, v);
  const Bytes pixels = {10, 11, 12, 13};
  Picture p(2, 2, 24);
  ASSERT_EQ(loadtga(put("map.tga", tga(1, 2, 2, 8, 0x30, map, 10, 16, pixels)).c_str(), &p.image), KIT_OK);
  // Top row: 10, 11 stored; shown mirrored as 11, 10.
  EXPECT_EQ(Bytes(p.row(0), p.row(0) + 6), Bytes({0, 255, 0, 0, 0, 255}));
  EXPECT_EQ(Bytes(p.row(1), p.row(1) + 6), Bytes({255, 255, 255, 255, 0, 0}));
  Picture indices(2, 2, 8);
  ASSERT_EQ(loadtga(put("map.tga", tga(1, 2, 2, 8, 0x30, map, 10, 16, pixels)).c_str(), &indices.image), KIT_OK);
  EXPECT_EQ(indices.image.colors, 14);
  EXPECT_EQ(indices.row(0)[0], 11);
}

TEST_F(OwnCodecs, PcxRunsCrossLinesAndAPaletteMayBeMissing) {
  // 3 x 2, 4 bytes per line: one run of 8 covers both lines; an empty run carries nothing.
  const Bytes data = {0xC0, 99, 0xC8, 42};
  Picture p(3, 2, 8);
  ASSERT_EQ(loadpcx(put("run.pcx", pcx(3, 2, 1, 4, data)).c_str(), &p.image), KIT_OK);
  EXPECT_EQ(Bytes(p.row(0), p.row(0) + 3), Bytes({42, 42, 42}));
  EXPECT_EQ(Bytes(p.row(1), p.row(1) + 3), Bytes({42, 42, 42}));
  // No palette at the end: grey.
  EXPECT_EQ(p.image.palette[42][0], 42);
  EXPECT_EQ(p.image.palette[42][2], 42);
  // The stream ends early: damaged.
  EXPECT_EQ(loadpcx(put("short.pcx", pcx(3, 2, 1, 4, {0xC5, 1})).c_str(), &p.image), KIT_BAD_DATA);
}

}  // namespace
