// 8-bit delivery: the source's own palette, the remap table into a range, palettes computed through the
// palette provider (faked here) with its countdown, end and cancel, the palette file, and true-colour
// sources through the nearest-colour cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/deliver/frame.h"
#include "media/deliver/palette.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using mediakit::Messages;
using mediakit::OpenArgs;

// The fake provider: reads one frame of the source per call, puts a ramp of colours (entry i = i, 255 -
// i, 7) into the allowed range and returns what the test asks.
struct Fake {
  static std::vector<uint32_t> results;  // answers, in order (the last one repeats)
  // Number of provider calls since SetUp; it also picks the answer from results.
  static int calls;
  // Arguments seen by the most recent call.
  static int32_t last_first, last_entries, last_canvas_w;
  // When set, the provider marks the source cancelled and returns 0 without reading a frame.
  static bool cancel;
};
std::vector<uint32_t> Fake::results;
int Fake::calls;
int32_t Fake::last_first, Fake::last_entries, Fake::last_canvas_w;
bool Fake::cancel;

uint32_t VEXIL_API fake_provider(GFILE* source, uint8_t* palette, const uint8_t*, int32_t canvas_w, int32_t, int32_t, int32_t,
                       int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, int32_t) {
  Fake::last_first = source->first_index;
  Fake::last_entries = source->entries;
  Fake::last_canvas_w = canvas_w;
  // The index stops at the last answer. With {2, END}, calls 0, 1 and 2 return 2, END and END.
  const uint32_t r = Fake::results[Fake::calls < static_cast<int>(Fake::results.size()) ? Fake::calls : Fake::results.size() - 1];
  ++Fake::calls;
  if (Fake::cancel) {
    source->cancelled = 1;
    return 0;
  }
  bool changed = false;
  // Consumes one source frame per call with neutral filters; whether anything changed is ignored.
  gfile_next_frame(source, GFILE_NEUTRAL_FILTERS, &changed);
  for (int32_t i = source->first_index; i < source->first_index + source->entries; ++i) {
    palette[3 * i] = static_cast<uint8_t>(i);
    palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
    // Blue is 7 plus the count after the increment, so the first call writes 8.
    palette[3 * i + 2] = static_cast<uint8_t>(7 + Fake::calls);
  }
  return r;
}

struct Palette8Test : ::testing::Test {
  testkit::ScratchDir dir;
  void SetUp() override {
    Messages::clear();
    Fake::results = {1};
    Fake::calls = 0;
    Fake::cancel = false;
    // Installed for every test and removed in TearDown, so later tests do not keep the fake.
    gfile_set_palette_provider(fake_provider);
  }
  void TearDown() override { gfile_set_palette_provider(nullptr); }
  std::string raw(uint32_t frames) {
    std::string path = dir.path("f.raw");
    // Frame n of the 4 × 3 file has pixel value 40 + n.
    testkit::write_file(path, mediakit::rawb_bytes(4, 3, 0, mediakit::numbered_frames(4, 3, frames, 40)));
    return path;
  }
};

TEST_F(Palette8Test, TheSourcesOwnPaletteIsKeptAndPixelsCopied) {
  OpenArgs a;
  a.flags = 1;  // 8-bit, palette mode 0
  GFILE* g = mediakit::open(raw(3), a);
  ASSERT_NE(nullptr, g);
  ASSERT_TRUE(mediakit::get(g));
  // Mode 0 with a paletted source never consults the provider.
  EXPECT_EQ(0, Fake::calls);
  EXPECT_EQ(40, mediakit::pixel8(g, 3, 2));
  EXPECT_EQ(0, std::memcmp(g->palette, mediakit::grey_palette().data(), 768));
  GFileClose(g);
}

TEST_F(Palette8Test, ARangeRemapsIntoItsOwnEntries) {
  OpenArgs a;
  a.flags = 1;
  a.first = 100;
  a.entries = 50;
  GFILE* g = mediakit::open(raw(3), a);
  ASSERT_NE(nullptr, g);
  ASSERT_TRUE(mediakit::get(g));
  // Grey 40 is nearest to grey 100 (the darkest entry of the range).
  EXPECT_EQ(100, mediakit::pixel8(g, 0, 0));
  ASSERT_TRUE(mediakit::get(g));
  ASSERT_TRUE(mediakit::get(g));
  // Frame 2 (grey 42) still maps to entry 100, the nearest grey in 100 to 149.
  EXPECT_EQ(100, mediakit::pixel8(g, 0, 0));
  GFileClose(g);
}

TEST_F(Palette8Test, AComputedPaletteFollowsTheProvidersCountdown) {
  Fake::results = {3};
  OpenArgs a;
  a.flags = 2;  // palette mode 1: always analysed
  a.canvas_w = 6;
  GFILE* g = mediakit::open(raw(7), a);
  ASSERT_NE(nullptr, g);
  std::vector<int> calls_after;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(mediakit::get(g));
    calls_after.push_back(Fake::calls);
  }
  // Answer 3 means the provider is asked again every third get: once on gets 1, 4 and 7.
  EXPECT_EQ((std::vector<int>{1, 1, 1, 2, 2, 2, 3}), calls_after);
  EXPECT_EQ(0, Fake::last_first);
  // With no range given, the provider gets the whole palette, 0 to 256, and the canvas width of 6.
  EXPECT_EQ(256, Fake::last_entries);
  EXPECT_EQ(6, Fake::last_canvas_w);
  // Source grey 46 (frame 6) maps to the entry of the fake ramp closest to (46, 46, 46).
  const uint8_t index = mediakit::pixel8(g, 0, 0);
  const uint8_t* c = g->palette + 3 * index;
  EXPECT_EQ(index, c[0]);
  // Entry 46 of the ramp is (46, 209), at distance 163 = 255 − 92 in red and green; the chosen
  // entry must be at least as close.
  EXPECT_LE(std::abs(c[0] - 46) + std::abs(c[1] - 46), 255 - 2 * 46);
  GFileClose(g);
}

TEST_F(Palette8Test, TheEndOfThePaletteSourceClosesIt) {
  Fake::results = {2, GFILE_PALETTE_END};
  OpenArgs a;
  a.flags = 2;
  GFILE* g = mediakit::open(raw(4), a);
  ASSERT_NE(nullptr, g);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_NE(nullptr, g->palette_source);
  ASSERT_TRUE(mediakit::get(g));
  ASSERT_TRUE(mediakit::get(g));
  // The END answer on the third get closes the palette source, so the fourth get makes no call.
  EXPECT_EQ(nullptr, g->palette_source);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(2, Fake::calls);
  GFileClose(g);
}

TEST_F(Palette8Test, ACancelledAnalysisIsNoSuccess) {
  Fake::cancel = true;
  OpenArgs a;
  a.flags = 2;
  GFILE* g = mediakit::open(raw(2), a);
  ASSERT_NE(nullptr, g);
  EXPECT_FALSE(mediakit::get(g));
  // A cancelled analysis fails the get and releases the palette source.
  EXPECT_EQ(nullptr, g->palette_source);
  GFileClose(g);
}

TEST_F(Palette8Test, AMissingPaletteFileIsReported) {
  OpenArgs a;
  a.flags = 1;
  const std::string missing = dir.path("none.raw");
  a.palette_file = missing.c_str();
  GFILE* g = mediakit::open(raw(2), a);
  ASSERT_NE(nullptr, g);
  // Open still succeeds; the failure comes with the first get.
  EXPECT_FALSE(mediakit::get(g));
  std::vector<std::string> errors = Messages::of_kind(ZLT_MSG_ERROR);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ("Error opening palette graphics file.", errors.back());
  GFileClose(g);
}

TEST_F(Palette8Test, ResetComputesThePaletteAgain) {
  Fake::results = {GFILE_PALETTE_END};
  OpenArgs a;
  a.flags = 2;
  a.shift = 10;
  a.first = 0;
  a.entries = 100;
  GFILE* g = mediakit::open(raw(3), a);
  ASSERT_NE(nullptr, g);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(0, Fake::last_first);
  // The provider is given 100 entries less the shift of 10, so 90.
  EXPECT_EQ(90, Fake::last_entries);
  EXPECT_EQ(0, GFileReset(g));
  ASSERT_TRUE(mediakit::get(g));
  // After reset the provider is asked again, although its first answer was END.
  EXPECT_EQ(2, Fake::calls);
  EXPECT_EQ(0, Fake::last_first);
  GFileClose(g);
}

TEST_F(Palette8Test, TrueColourSourcesGoThroughTheNearestColourCache) {
  mediakit::FakeZarn zarn(5, 2, 3, false);
  const std::string path = dir.path("fake.zrn");
  // The file only has to exist; its frames come from the FakeZarn.
  testkit::write_file(path, {1});
  Fake::results = {GFILE_PALETTE_END};
  OpenArgs a;
  a.flags = 1;  // mode 0, but a 32-bit source is always analysed
  GFILE* g = mediakit::open(path, a);
  ASSERT_NE(nullptr, g);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(1, Fake::calls);
  EXPECT_NE(nullptr, g->colour_cache);
  EXPECT_EQ(nullptr, g->remap);
  // Frame 0 is 0x000000: the fake ramp's nearest entry to black at 6-bit precision.
  const uint8_t index = mediakit::pixel8(g, 4, 1);
  // Frame 0 is black, so the pixel matches the slow search for key 0 over the whole palette.
  EXPECT_EQ(gfile_nearest_slow(g->palette, 0, 256, 0), index);
  GFileClose(g);
}

TEST(Remap, NearestEntryInTheRangeWithTiesToTheNearestIndex) {
  uint8_t source[768] = {}, out[768] = {};
  for (int i = 0; i < 256; ++i) {
    source[3 * i] = source[3 * i + 1] = source[3 * i + 2] = static_cast<uint8_t>(i);
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = static_cast<uint8_t>(255 - i);
  }
  uint8_t remap[256];
  gfile_build_remap(source, out, 0, 256, remap);
  // Source grey j equals output entry 255 − j exactly.
  for (int j = 0; j < 256; ++j) EXPECT_EQ(255 - j, remap[j]) << j;
  // Two equal colours in the range: the one whose index is closer to j wins.
  std::memset(out, 0, sizeof out);
  out[3 * 20] = out[3 * 40] = 9;
  source[3 * 35] = 9;
  source[3 * 35 + 1] = source[3 * 35 + 2] = 0;
  // Entries 20 and 40 both match (9, 0, 0); 40 is 5 indices from 35 against 15, so it wins.
  gfile_build_remap(source, out, 10, 50, remap);
  EXPECT_EQ(40, remap[35]);
  for (int j = 0; j < 256; ++j) {
    EXPECT_GE(remap[j], 10);
    EXPECT_LT(remap[j], 60);
  }
}

TEST(NearestColour, CacheHitsAgreeWithTheSearchAndTheRangeHolds) {
  uint8_t palette[768];
  // A scrambled palette, so nearest colours are not simply ordered.
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 97) ^ (i >> 2));
  std::vector<uint16_t> cache(GFILE_COLOUR_CACHE_ENTRIES, 0);
  for (uint32_t key = 0; key < GFILE_COLOUR_CACHE_ENTRIES; key += 997) {
    const uint8_t a = gfile_nearest(cache.data(), palette, 30, 40, key);
    // The second lookup of each key is served from the cache filled by the first.
    EXPECT_EQ(a, gfile_nearest(cache.data(), palette, 30, 40, key));
    EXPECT_EQ(a, gfile_nearest_slow(palette, 30, 40, key));
    EXPECT_GE(a, 30);
    EXPECT_LT(a, 70);
    // Each cached index is stored plus 256, which is never 0, the value the cache starts with
    // here.
    EXPECT_EQ(a + 256, cache[key]);
  }
}

}  // namespace
