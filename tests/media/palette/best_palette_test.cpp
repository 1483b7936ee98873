// The palette analysis through GFileOpen and GFileGet: colours computed from the frames as filtered,
// reserved system colours, windows (one palette, palette-mode-2 windows, the longest window), an
// all-black window, placement against the previous frame, and a cancel.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "media/deliver/palette.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using mediakit::Messages;
using mediakit::OpenArgs;
using mediakit::RawFrame;
using Colour = std::array<uint8_t, 3>;

std::vector<uint8_t> palette_of(const std::vector<Colour>& colours) {
  std::vector<uint8_t> p(768, 0);
  for (size_t i = 0; i < colours.size(); ++i) std::memcpy(&p[3 * i], colours[i].data(), 3);
  return p;
}

// A 4 × 2 frame: the left half index 0, the right half index 1, with a palette record when given one.
RawFrame halves(const std::vector<Colour>& palette = {}) {
  RawFrame f;
  f.pixels = {0, 0, 1, 1, 0, 0, 1, 1};
  if (!palette.empty()) f.palette = palette_of(palette);
  return f;
}

Colour entry(const GFILE* g, int i) { return {g->palette[3 * i], g->palette[3 * i + 1], g->palette[3 * i + 2]}; }

std::vector<std::string> analysis_lines() {
  std::vector<std::string> out;
  for (const auto& m : Messages::all())
    if (m.text.rfind("Analyzing colors in", 0) == 0) out.push_back(std::to_string(m.kind) + ":" + m.text);
  return out;
}

struct BestPaletteTest : ::testing::Test {
  testkit::ScratchDir dir;
  void SetUp() override { Messages::clear(); }
  std::string raw(const std::vector<RawFrame>& frames, uint32_t w = 4, uint32_t h = 2) {
    const std::string path = dir.path("f.raw");
    testkit::write_file(path, mediakit::rawb_bytes(w, h, 0, frames));
    return path;
  }
  // 8-bit output computed by analysis (palette mode 1).
  static OpenArgs analysed(int32_t system_colours = 2) {
    OpenArgs a;
    a.flags = 2;
    a.system_colours = system_colours;
    return a;
  }
};

}  // namespace

TEST_F(BestPaletteTest, TheFramesColoursComeBackExactly) {
  const Colour warm = {200, 100, 50}, dark = {10, 20, 30};
  GFILE* g = mediakit::open(raw({halves({warm, dark})}), analysed());
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(entry(g, mediakit::pixel8(g, 0, 0)), warm);
  EXPECT_EQ(entry(g, mediakit::pixel8(g, 3, 1)), dark);
  EXPECT_EQ(Messages::of_kind(ZLT_MSG_FIRST).front(), "Analyzing colors in frame 1 of 1...");
  GFileClose(g);
}

TEST_F(BestPaletteTest, ReservedSystemColoursStayAndServeTheirColours) {
  const Colour white = {255, 255, 255}, warm = {200, 100, 50};
  GFILE* g = mediakit::open(raw({halves({white, warm})}), analysed(0));
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(mediakit::get(g));
  for (int i = 0; i < 20; ++i) {
    const int e = i < 10 ? i : 236 + i;
    EXPECT_EQ(entry(g, e), (Colour{GFILE_SYSTEM_COLOURS[i][0], GFILE_SYSTEM_COLOURS[i][1], GFILE_SYSTEM_COLOURS[i][2]}))
        << "entry " << e;
  }
  EXPECT_EQ(mediakit::pixel8(g, 0, 0), 255);  // white is the last system colour
  const int warm_at = mediakit::pixel8(g, 2, 0);
  EXPECT_GE(warm_at, 10);
  EXPECT_LE(warm_at, 245);
  EXPECT_EQ(entry(g, warm_at), warm);
  GFileClose(g);
}

TEST_F(BestPaletteTest, ThePaletteIsMadeFromTheFilteredFrames) {
  GFILE* g = mediakit::open(raw({halves({{200, 100, 50}, {40, 80, 120}})}), analysed());
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 50, 1.0f, 0), 1);  // brightness 50 %
  EXPECT_EQ(entry(g, mediakit::pixel8(g, 0, 0)), (Colour{100, 50, 25}));
  EXPECT_EQ(entry(g, mediakit::pixel8(g, 2, 0)), (Colour{20, 40, 60}));
  GFileClose(g);
}

TEST_F(BestPaletteTest, AnAllBlackWindowKeepsThePaletteAndIsAnalysedOnce) {
  // Black is a reserved system colour, so the histogram is empty. The window still counts: one
  // analysis of the five frames, not one per delivered frame.
  std::vector<RawFrame> frames(5);
  for (auto& f : frames) f.pixels.assign(8, 0);
  frames[0].palette = palette_of({{0, 0, 0}});
  GFILE* g = mediakit::open(raw(frames), analysed(0));
  ASSERT_NE(g, nullptr);
  for (int k = 0; k < 5; ++k) ASSERT_TRUE(mediakit::get(g)) << k;
  const std::vector<std::string> want = {
      "1:Analyzing colors in frame 1 of 5...", "0:Analyzing colors in frame 2 of 5...",
      "0:Analyzing colors in frame 3 of 5...", "0:Analyzing colors in frame 4 of 5...",
      "0:Analyzing colors in frame 5 of 5..."};
  EXPECT_EQ(analysis_lines(), want);
  EXPECT_EQ(mediakit::pixel8(g, 0, 0), 0);
  EXPECT_TRUE(Messages::of_kind(ZLT_MSG_ERROR).empty());
  GFileClose(g);
}

TEST_F(BestPaletteTest, PaletteModeTwoStartsAWindowAtANewSourcePalette) {
  const Colour a = {200, 40, 40}, b = {40, 40, 200};
  std::vector<RawFrame> frames = {halves({a, a}), halves(), halves(), halves(), halves({b, b}), halves()};
  OpenArgs args = analysed();
  args.flags = 3;  // palette mode 2
  GFILE* g = mediakit::open(raw(frames), args);
  ASSERT_NE(g, nullptr);
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(mediakit::get(g));
    EXPECT_EQ(entry(g, mediakit::pixel8(g, 0, 0)), a) << "frame " << k + 1;
  }
  for (int k = 4; k < 6; ++k) {
    ASSERT_TRUE(mediakit::get(g));
    EXPECT_EQ(entry(g, mediakit::pixel8(g, 0, 0)), b) << "frame " << k + 1;
  }
  // Frames 1-4 make the first window; frame 5 is read, ends it, and starts the next.
  const std::vector<std::string> want = {
      "1:Analyzing colors in frame 1 of 6...", "0:Analyzing colors in frame 2 of 6...",
      "0:Analyzing colors in frame 3 of 6...", "0:Analyzing colors in frame 4 of 6...",
      "0:Analyzing colors in frame 5 of 6...", "1:Analyzing colors in frame 5 of 6...",
      "0:Analyzing colors in frame 6 of 6..."};
  EXPECT_EQ(analysis_lines(), want);
  GFileClose(g);
}

TEST_F(BestPaletteTest, WindowsStopShortOfTheEndMarker) {
  // 40000 one-pixel frames and one palette for the whole input: the first window is cut at 32767
  // frames (a count of 0x8000 or more would read as the end), the second runs to the end.
  std::vector<RawFrame> frames(40000);
  frames[0].pixels = {1};
  frames[0].palette = palette_of({{0, 0, 0}, {90, 60, 30}});
  OpenArgs args = analysed();
  args.callback = false;
  GFILE* g = mediakit::open(raw(frames, 1, 1), args);
  ASSERT_NE(g, nullptr);
  uint8_t palette[768] = {};
  EXPECT_EQ(GFileBestPalette(g, palette, nullptr, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0), 32767u);
  EXPECT_EQ(palette[0], 90);
  EXPECT_EQ(GFileBestPalette(g, palette, nullptr, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0), GFILE_PALETTE_END);
  GFileClose(g);
}

TEST_F(BestPaletteTest, ANewPaletteSparesTheEntriesThePreviousFrameShows) {
  // Two frames, a palette each; the colours move a little and swap indices in the source.
  std::vector<RawFrame> frames = {halves({{200, 40, 40}, {40, 40, 200}}), halves({{40, 44, 204}, {204, 44, 40}})};
  frames[1].pixels = {1, 1, 0, 0, 1, 1, 0, 0};  // the same picture through the swapped palette
  for (int32_t entries : {256, 2}) {
    OpenArgs args = analysed();
    args.interval = 1;
    args.entries = entries;
    GFILE* g = mediakit::open(raw(frames), args);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(mediakit::get(g));
    const uint8_t left = mediakit::pixel8(g, 0, 0), right = mediakit::pixel8(g, 2, 0);
    ASSERT_TRUE(mediakit::get(g));
    EXPECT_EQ(entry(g, mediakit::pixel8(g, 0, 0)), (Colour{204, 44, 40})) << entries;
    EXPECT_EQ(entry(g, mediakit::pixel8(g, 2, 0)), (Colour{40, 44, 204})) << entries;
    if (entries == 256) {
      // Free entries take the new colours: the previous frame's pixels do not change at all.
      EXPECT_EQ(entry(g, left), (Colour{200, 40, 40}));
      EXPECT_EQ(entry(g, right), (Colour{40, 40, 200}));
    } else {
      // No free entry: each colour replaces the one it is closest to, where the frame showed it.
      EXPECT_EQ(mediakit::pixel8(g, 0, 0), left);
      EXPECT_EQ(mediakit::pixel8(g, 2, 0), right);
    }
    GFileClose(g);
  }
}

TEST_F(BestPaletteTest, ACancelWhileAnalysingStopsGFileGet) {
  GFILE* g = mediakit::open(raw({halves({{1, 2, 3}, {4, 5, 6}}), halves()}), analysed());
  ASSERT_NE(g, nullptr);
  Messages::stop_at(2);  // GFileGet's own line, then the first analysis line
  EXPECT_FALSE(mediakit::get(g));
  EXPECT_TRUE(Messages::of_kind(ZLT_MSG_ERROR).empty());
  GFileClose(g);
}
