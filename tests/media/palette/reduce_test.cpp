// Colour reduction: the box rules on small histograms, the fast cut search against the plain one on
// random histograms, and the progress lines with a stop.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "media/palette/palette.h"
#include "media/palette/reduce.h"

namespace {

uint32_t key(uint32_t r, uint32_t g, uint32_t b) { return (r << 12) | (g << 6) | b; }

std::vector<PaletteBin> empty_histogram() { return std::vector<PaletteBin>(PALETTE_KEYS, PaletteBin{}); }

// Counts n pixels of the 6-bit levels (r, g, b), each pixel at its level widened to 8 bits.
void add(std::vector<PaletteBin>* h, uint32_t r, uint32_t g, uint32_t b, uint64_t n) {
  PaletteBin& bin = (*h)[key(r, g, b)];
  bin.count += n;
  bin.sum[0] += n * PaletteWiden6(r);
  bin.sum[1] += n * PaletteWiden6(g);
  bin.sum[2] += n * PaletteWiden6(b);
}

std::vector<std::string> g_lines;
uint8_t g_stop_at = 0;  // answer nonzero to this line (1-based), 0 never
uint8_t VEXIL_API progress(const char* text, int32_t kind) {
  g_lines.push_back(std::to_string(kind) + ":" + text);
  return g_stop_at && g_lines.size() == g_stop_at;
}

}  // namespace

TEST(PaletteReduce, SmallHistograms) {
  std::vector<uint8_t> out(768, 0xEE);
  auto h = empty_histogram();
  EXPECT_EQ(PaletteReduce(h.data(), 236, nullptr, PALETTE_SPLIT_FAST, out.data()).status, PALETTE_REDUCE_EMPTY);
  EXPECT_EQ(out[0], 0xEE);

  // One colour: one box, whatever n is.
  add(&h, 63, 32, 0, 500);
  PaletteReduction r = PaletteReduce(h.data(), 236, nullptr, PALETTE_SPLIT_FAST, out.data());
  EXPECT_EQ(r.colours, 1);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 130);  // 32 widened
  EXPECT_EQ(out[2], 0);

  // Two colours come back exactly with n >= 2; with n = 1 their weighted mean, rounded.
  add(&h, 0, 0, 16, 100);
  r = PaletteReduce(h.data(), 2, nullptr, PALETTE_SPLIT_FAST, out.data());
  ASSERT_EQ(r.colours, 2);
  std::vector<uint8_t> got(out.begin(), out.begin() + 6);
  EXPECT_TRUE((got == std::vector<uint8_t>{0, 0, 65, 255, 130, 0}) || (got == std::vector<uint8_t>{255, 130, 0, 0, 0, 65}));
  r = PaletteReduce(h.data(), 1, nullptr, PALETTE_SPLIT_FAST, out.data());
  ASSERT_EQ(r.colours, 1);
  EXPECT_EQ(out[0], (255 * 500 + 300) / 600);
  EXPECT_EQ(out[1], (130 * 500 + 300) / 600);
  EXPECT_EQ(out[2], (65 * 100 + 300) / 600);
  EXPECT_EQ(PaletteReduce(h.data(), 0, nullptr, PALETTE_SPLIT_FAST, out.data()).colours, 0);
}

TEST(PaletteReduce, ColoursAreTheMeansOfThePixelsThemselves) {
  // Two 8-bit colours with one key: one box whose colour is their mean, not the key's level.
  auto h = empty_histogram();
  PaletteBin& bin = h[key(50, 25, 12)];
  bin.count = 4;
  bin.sum[0] = 200 + 3 * 201;
  bin.sum[1] = 4 * 100;
  bin.sum[2] = 48 + 3 * 51;
  std::vector<uint8_t> out(768);
  ASSERT_EQ(PaletteReduce(h.data(), 10, nullptr, PALETTE_SPLIT_FAST, out.data()).colours, 1);
  EXPECT_EQ(out[0], 201);  // 200.75 rounded
  EXPECT_EQ(out[1], 100);
  EXPECT_EQ(out[2], 50);  // 50.25 rounded
}

TEST(PaletteReduce, CountsBeyondThirtyTwoBits) {
  // 2^40 pixels of one colour and 2^40 of another: the mean sits between them.
  auto h = empty_histogram();
  add(&h, 0, 0, 0, 1ull << 40);
  add(&h, 63, 63, 63, 1ull << 40);
  std::vector<uint8_t> out(768);
  ASSERT_EQ(PaletteReduce(h.data(), 1, nullptr, PALETTE_SPLIT_FAST, out.data()).colours, 1);
  EXPECT_EQ(out[0], 128);
  ASSERT_EQ(PaletteReduce(h.data(), 2, nullptr, PALETTE_SPLIT_FAST, out.data()).colours, 2);
}

TEST(PaletteReduce, FastCutsMatchThePlainSearch) {
  std::mt19937 rng(21);
  for (int round = 0; round < 6; ++round) {
    auto h = empty_histogram();
    // Clusters of keys with skewed counts, so cuts on one, two and three channels all win somewhere.
    for (int cluster = 0; cluster < 6; ++cluster) {
      const uint32_t cr = rng() % 64, cg = rng() % 64, cb = rng() % 64;
      for (int i = 0; i < 60; ++i) {
        const uint32_t r = (cr + rng() % 9) & 63, g = (cg + rng() % 9) & 63, b = (cb + rng() % 9) & 63;
        add(&h, r, g, b, 1 + rng() % (round % 2 ? 1000 : 7));
      }
    }
    for (int32_t n : {2, 7, 40, 236}) {
      std::vector<uint8_t> fast(768), plain(768);
      PaletteReduction a = PaletteReduce(h.data(), n, nullptr, PALETTE_SPLIT_FAST, fast.data());
      PaletteReduction b = PaletteReduce(h.data(), n, nullptr, PALETTE_SPLIT_REFERENCE, plain.data());
      ASSERT_EQ(a.colours, b.colours) << "round " << round << ", n " << n;
      EXPECT_EQ(fast, plain) << "round " << round << ", n " << n;
    }
  }
}

TEST(PaletteReduce, ProgressLinesAndAStopKeepTheBoxesMadeSoFar) {
  auto h = empty_histogram();
  for (uint32_t i = 0; i < 64; ++i) add(&h, i, 63 - i, i / 2, 10 + i);
  std::vector<uint8_t> out(768);
  g_lines.clear();
  g_stop_at = 0;
  ASSERT_EQ(PaletteReduce(h.data(), 4, progress, PALETTE_SPLIT_FAST, out.data()).colours, 4);
  const std::vector<std::string> want = {"1:Reducing the number of colors (1%)...",
                                         "0:Reducing the number of colors (26%)...",
                                         "0:Reducing the number of colors (51%)..."};
  EXPECT_EQ(g_lines, want);
  g_lines.clear();
  g_stop_at = 2;
  EXPECT_EQ(PaletteReduce(h.data(), 4, progress, PALETTE_SPLIT_FAST, out.data()).colours, 2);
  g_stop_at = 0;
}
