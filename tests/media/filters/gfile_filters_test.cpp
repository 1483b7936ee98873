// The frame filters through GFileOpen and GFileGet: resampled values rounded to the nearest integer,
// fields separated before the height is scaled, the soften clamped at 100 %, the median, and 16-bit
// pixels widened to full white in delivery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/deliver/convert.h"
#include "media/deliver/palette.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using mediakit::OpenArgs;
using mediakit::RawFrame;

struct GFileFiltersTest : ::testing::Test {
  testkit::ScratchDir dir;
  void SetUp() override { mediakit::Messages::clear(); }
  // One frame of w × h indices on a palette whose entry i is the grey i (entry 255 white).
  std::string raw(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels) {
    RawFrame f;
    f.pixels = pixels;
    f.palette = mediakit::grey_palette();
    const std::string path = dir.path("f.raw");
    testkit::write_file(path, mediakit::rawb_bytes(w, h, 0, {f}));
    return path;
  }
  static uint32_t grey(const GFILE* g, int32_t x, int32_t y) { return mediakit::pixel32(g, x, y) & 255; }
};

}  // namespace

TEST_F(GFileFiltersTest, ScaledValuesRoundToTheNearestInteger) {
  // Levels 0 and 1 stretched from 2 to 6 pixels with the triangle: 0, 0.2, 0.4, 0.6, 0.8, 1.
  OpenArgs a;
  a.flags = 0x4000;
  a.width = 6;
  a.height = 1;
  GFILE* g = mediakit::open(raw(2, 1, {0, 1}), a);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(mediakit::get(g));
  std::vector<uint32_t> got;
  for (int32_t x = 0; x < 6; ++x) got.push_back(grey(g, x, 0));
  EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
  GFileClose(g);
}

TEST_F(GFileFiltersTest, FieldsAreSeparatedBeforeTheHeightIsScaled) {
  // Even rows white, odd rows black; keeping field 1 and halving the height leaves white.
  std::vector<uint8_t> px;
  for (int y = 0; y < 8; ++y) px.insert(px.end(), 3, y % 2 ? 0 : 255);
  for (uint32_t kernel : {0u, 0x4000u, 0x8000u}) {
    OpenArgs a;
    a.flags = 0x800 | kernel;
    a.height = 4;
    GFILE* g = mediakit::open(raw(3, 8, px), a);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(mediakit::get(g));
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(grey(g, 1, y), 255u) << "kernel flags " << kernel << ", row " << y;
    GFileClose(g);
  }
}

TEST_F(GFileFiltersTest, SoftenBeyondFullIsFullAndTheMedianRemovesSpots) {
  GFILE* g = mediakit::open(raw(4, 3, {10, 10, 10, 10, 10, 200, 10, 10, 10, 10, 10, 250}), OpenArgs());
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(GFileGet(g, 1, 0, 0, 100, 1.0f, 0));  // median
  EXPECT_EQ(grey(g, 1, 1), 10u);
  EXPECT_EQ(grey(g, 3, 2), 250u);  // the border is kept
  GFileReset(g);
  // 65535 across: shrunk to one pixel a row and grown back, so every row is flat.
  ASSERT_TRUE(GFileGet(g, 0, 65535, 0, 100, 1.0f, 0));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 1; x < 4; ++x) EXPECT_EQ(grey(g, x, y), grey(g, 0, y)) << x << "," << y;
  GFileClose(g);
}

TEST(GFileDelivery, SixteenBitPixelsWidenToFullWhite) {
  const uint8_t white[2] = {0xFF, 0x7F};
  uint32_t out = 0;
  gfile_row_to32(16, false)(white, reinterpret_cast<uint8_t*>(&out), 1, nullptr);
  EXPECT_EQ(out, 0x00FFFFFFu);
  // To 8 bits: white finds the white entry, not the one 5-bit levels shifted by 3 would give (248).
  uint8_t palette[768] = {248, 248, 248, 255, 255, 255};
  std::vector<uint16_t> cache(GFILE_COLOUR_CACHE_ENTRIES);
  GFileRowContext c{};
  c.cache = cache.data();
  c.palette = palette;
  c.first = 0;
  c.count = 2;
  uint8_t index = 9;
  gfile_row_to8(16, false)(white, &index, 1, &c);
  EXPECT_EQ(index, 1);
}
