// Placing new colours: the previous frame's pixels keep their colours where they can, usage counting
// over the visible area, and slots left over.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "media/palette/place.h"

namespace {

void set(uint8_t* pal, int i, uint8_t r, uint8_t g, uint8_t b) {
  pal[3 * i] = r;
  pal[3 * i + 1] = g;
  pal[3 * i + 2] = b;
}

}  // namespace

TEST(PaletteUsage, VisibleAreaAndTheUncoveredCanvas) {
  // A 320 × 240 picture at y = -10 on a 320 × 260 canvas: 240 visible rows, 6400 pixels uncovered.
  std::vector<uint8_t> frame(320 * 260, 0);
  for (int y = 10; y < 250; ++y) std::memset(&frame[y * 320], 5, 320);
  uint64_t usage[256] = {};
  PaletteCountUsage(frame.data(), 320, 260, 320, 0, -10, 0, 10, usage);
  EXPECT_EQ(usage[5], 320u * 240);
  EXPECT_EQ(usage[0], 6400u);
  // Offsets and margins beyond the canvas are clipped; a pitch below the width reads nothing.
  uint64_t clipped[256] = {};
  PaletteCountUsage(frame.data(), 320, 260, 320, -5000, 3, 70000, -4, clipped);
  EXPECT_EQ(clipped[0], 320u * 260);
  uint64_t unread[256] = {};
  PaletteCountUsage(frame.data(), 320, 260, 100, 0, 0, 0, 0, unread);
  EXPECT_EQ(unread[0], 320u * 260);
}

TEST(PalettePlace, UsedSlotsKeepTheirColoursWhenTheyComeBack) {
  uint8_t pal[768] = {};
  set(pal, 10, 200, 0, 0);
  set(pal, 11, 0, 200, 0);
  set(pal, 12, 0, 0, 200);
  uint64_t usage[256] = {};
  usage[10] = 1000;
  usage[11] = 10;
  usage[12] = 500;
  // The same three colours in another order, slightly moved.
  const uint8_t colours[] = {0, 0, 204, 204, 0, 0, 0, 204, 0};
  PalettePlace(pal, 10, 3, colours, 3, usage);
  EXPECT_EQ(pal[30], 204);
  EXPECT_EQ(pal[34], 204);
  EXPECT_EQ(pal[38], 204);
}

TEST(PalettePlace, FewerColoursThanSlotsLeaveTheRestAlone) {
  uint8_t pal[768];
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i);
  uint8_t before[768];
  std::memcpy(before, pal, 768);
  uint64_t usage[256] = {};
  const uint8_t colours[] = {1, 2, 3};
  PalettePlace(pal, 100, 50, colours, 1, usage);
  int changed = 0;
  for (int i = 0; i < 256; ++i) changed += std::memcmp(pal + 3 * i, before + 3 * i, 3) != 0;
  EXPECT_EQ(changed, 1);
  // Every entry outside 100..149 is untouched.
  EXPECT_EQ(std::memcmp(pal, before, 300), 0);
  EXPECT_EQ(std::memcmp(pal + 450, before + 450, 768 - 450), 0);
}

TEST(PalettePlace, PreferenceListsMatchThePlainSearch) {
  std::mt19937 rng(17);
  for (int round = 0; round < 12; ++round) {
    uint8_t old[768];
    // Coarse old colours and usage with many zeros, so ties of every kind occur.
    for (auto& b : old) b = static_cast<uint8_t>((rng() % 5) * 60);
    uint64_t usage[256] = {};
    for (auto& u : usage) u = rng() % 3 == 0 ? 0 : rng() % (round % 2 ? 4 : 100000);
    const int32_t first = static_cast<int32_t>(rng() % 40), slots = 1 + static_cast<int32_t>(rng() % 200);
    const int32_t count = 1 + static_cast<int32_t>(rng() % slots);
    std::vector<uint8_t> colours(3 * count);
    for (auto& b : colours) b = static_cast<uint8_t>((rng() % 7) * 40);
    uint8_t fast[768], plain[768];
    std::memcpy(fast, old, 768);
    std::memcpy(plain, old, 768);
    PalettePlace(fast, first, slots, colours.data(), count, usage);
    PalettePlaceReference(plain, first, slots, colours.data(), count, usage);
    EXPECT_EQ(std::memcmp(fast, plain, 768), 0) << "round " << round;
  }
}
