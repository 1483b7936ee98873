// Palette ranges with their reserved system entries, and the histogram of colour keys.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/filters/test_pictures.h"
#include "media/palette/histogram.h"
#include "media/palette/palette.h"

using filtertest::OwnedPicture;

// Twenty system colours sit at entries 0-9 and 246-255 when system is 0 or 1, while system 2
// reserves none. low and high count the reserved entries at each end of the range. For example,
// 200+56 covers 200..255, meets 246..255 and gives high 10 and 46 colours, and 2+5 lies wholly in
// 0..9, giving low 5 and no colours. A range past 256, an empty range and a negative first entry
// all fail.
TEST(PaletteRange, ReservedEntriesAreTheOverlapsWithTheSystemColours) {
  struct Case {
    int32_t first, count, system;
    bool ok;
    int32_t low, high, colours;
  } cases[] = {
      {0, 256, 0, true, 10, 10, 236},  {0, 256, 1, true, 10, 10, 236}, {0, 256, 2, true, 0, 0, 256},
      {20, 200, 0, true, 0, 0, 200},   {5, 100, 0, true, 5, 0, 95},    {200, 56, 0, true, 0, 10, 46},
      {250, 6, 0, true, 0, 6, 0},      {2, 5, 0, true, 5, 0, 0},       {240, 10, 0, true, 0, 4, 6},
      {250, 7, 0, false, 0, 0, 0},     {0, 0, 0, false, 0, 0, 0},      {-1, 10, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PaletteRange r;
    ASSERT_EQ(PaletteRangeMake(c.first, c.count, c.system, &r), c.ok) << c.first << "+" << c.count;
    if (!c.ok) continue;
    EXPECT_EQ(r.low, c.low) << c.first << "+" << c.count;
    EXPECT_EQ(r.high, c.high) << c.first << "+" << c.count;
    EXPECT_EQ(r.colours, c.colours) << c.first << "+" << c.count;
  }
}

TEST(PaletteKeys, WideningGivesFullWhiteAndSixBitPalettesBack) {
  EXPECT_EQ(PaletteKey(0x00FFFFFF), PALETTE_KEYS - 1u);
  // The key keeps the top 6 bits of each component, red highest: 0x04, 0x08 and 0x10 give 1, 2 and
  // 4, and the top byte is ignored.
  EXPECT_EQ(PaletteKey(0xFF040810), (1u << 12) | (2u << 6) | 4u);
  EXPECT_EQ(PaletteWiden6(63), 255u);
  EXPECT_EQ(PaletteWiden6(0), 0u);
  for (uint32_t v = 0; v < 64; ++v) EXPECT_EQ(PaletteWiden6(v) >> 2, v);  // a 6-bit level survives
}

// In a 5 × 4 picture, column 4 is orange and the rest is black; the counted area of columns 1-4
// and rows 1-3 holds 12 pixels, 3 orange and 9 black.
TEST(PaletteHistogram, CountsTheVisibleAreaOfEveryDepth) {
  for (int bits : {8, 16, 24, 32}) {
    OwnedPicture pic(5, 4, bits, bits == 16);
    pic.palette[3 * 7 + 0] = 0xFF;
    pic.palette[3 * 7 + 1] = 0x80;
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) pic.set(x, y, bits == 8 ? (x == 4 ? 7 : 0) : (x == 4 ? 0x00FF8000 : 0));
    PaletteHistogram h;
    ASSERT_TRUE(PaletteHistogramStart(&h));
    ASSERT_TRUE(PaletteHistogramAdd(&h, pic.view, 1, 1, 4, 3));  // columns 1-4, rows 1-3
    // The expected key comes from the pixel as the picture stores it, since a 16-bit picture
    // cannot hold 0x80 exactly.
    const uint32_t orange = PaletteKey(FilterReadPixel(pic.view, 0, 4));  // 16 bits widen 0x80 to 0x84
    EXPECT_EQ(h.bins[0].count, 9u) << bits;
    EXPECT_EQ(h.bins[orange].count, 3u) << bits;
    // Sums keep the full 8-bit components, not the 6-bit key levels: 3 pixels × 255.
    EXPECT_EQ(h.bins[orange].sum[0], 3u * 255) << bits;
    EXPECT_EQ(h.bins[orange].sum[1], 3u * ((FilterReadPixel(pic.view, 0, 4) >> 8) & 255)) << bits;
    uint64_t total = 0;
    for (uint32_t k = 0; k < PALETTE_KEYS; ++k) total += h.bins[k].count;
    EXPECT_EQ(total, 12u) << bits;
    // Red 0xFC and the green bits shifted out of the key give the orange key again, and blue 0x02
    // keeps level 0. The bin held 3, so reaching 0 shows that removal empties the whole bin.
    const uint8_t remove[3] = {0xFC, static_cast<uint8_t>((orange >> 4) & 0xFC), 0x02};  // the same key
    PaletteHistogramRemove(&h, remove, 1);
    EXPECT_EQ(h.bins[orange].count, 0u);
  }
}
