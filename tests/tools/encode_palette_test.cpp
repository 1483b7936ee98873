// Palette side of the encoder: level rounding and palette chunks checked by applying them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "tools/reference_decoder.h"
#include "tools/vexil/encode_palette.h"

namespace {

// The ties 2 and 253 round down, to 0 and 62. The loop then checks that every 6-bit level expanded
// by EncodeLevel8 rounds straight back to itself, so storable levels never drift.
TEST(EncodeLevel6, RoundsToTheNearestStorableLevel) {
  const int cases[][2] = {{0, 0}, {4, 1}, {2, 0} /* tie: lower */, {60, 15}, {62, 15}, {63, 16}, {64, 16},
                          {65, 16}, {195, 48}, {253, 62} /* tie */, {254, 63}, {255, 63}};
  for (const auto& c : cases) EXPECT_EQ(EncodeLevel6(static_cast<uint8_t>(c[0])), c[1]) << c[0];
  for (int v = 0; v < 64; ++v) EXPECT_EQ(EncodeLevel6(EncodeLevel8(static_cast<uint8_t>(v))), v);
}

// Only in[1] (64, rounded up to level 16) and in[767] (1, rounded down to 0) count. in[0] is
// already storable, and so are all the zero bytes, so the count is 2.
TEST(EncodeQuantizePalette, CountsRoundedLevels) {
  uint8_t in[768] = {}, out[768];
  in[0] = 65;   // storable
  in[1] = 64;   // rounded to 65
  in[767] = 1;  // rounded to 0
  EXPECT_EQ(EncodeQuantizePalette(in, out), 2u);
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(out[1], 16);
  EXPECT_EQ(out[767], 0);
}

// Expands a 6-bit palette to 8-bit levels, the form in which the reference decoder holds and
// compares palettes.
std::array<uint8_t, 768> to8(const uint8_t* p6) {
  std::array<uint8_t, 768> p;
  for (int i = 0; i < 768; ++i) p[i] = EncodeLevel8(p6[i]);
  return p;
}

// Each chunk, applied by the plain decoder to the previous palette, must give the next one exactly.
TEST(EncodePaletteChunk, AppliesToTheNextPalette) {
  // The fixed seed makes the base palette and the "all new" edit the same on every run. Every
  // value is a 6-bit level.
  std::mt19937 rng(7);
  uint8_t base[768];
  for (uint8_t& v : base) v = rng() % 64;
  struct Case {
    const char* name;
    void (*edit)(uint8_t* p, std::mt19937& rng);
    size_t max_bytes;  // upper bound on the chunk size, 0 for none
  } cases[] = {
      {"unchanged", [](uint8_t*, std::mt19937&) {}, 4},
      {"one entry", [](uint8_t* p, std::mt19937&) { p[3 * 200] ^= 1; }, 8},
      {"rotated by one", [](uint8_t* p, std::mt19937&) { memmove(p, p + 3, 765); }, 16},
      {"block moved", [](uint8_t* p, std::mt19937&) { memmove(p + 3 * 100, p + 3 * 10, 3 * 64); }, 12},
      {"all new", [](uint8_t* p, std::mt19937& r) { for (int i = 0; i < 768; ++i) p[i] = r() % 64; }, 772},
      {"every other", [](uint8_t* p, std::mt19937&) { for (int i = 0; i < 256; i += 2) p[3 * i] = 63 - p[3 * i]; }, 0},
  };
  // Each case edits a copy of base, encodes the chunk from base to the copy, and checks the
  // chunk's framing and size bound. It then applies the chunk to base and requires the copy back
  // exactly.
  for (const Case& c : cases) {
    uint8_t next[768];
    memcpy(next, base, 768);
    c.edit(next, rng);
    std::vector<uint8_t> chunk = EncodePaletteChunk(base, next);
    ASSERT_EQ(chunk.size() % 4, 0u) << c.name;
    // The first byte holds the chunk's length in 4-byte words. A 12-byte chunk, for example,
    // starts with 3.
    EXPECT_EQ(chunk[0] * 4u, chunk.size()) << c.name;
    if (c.max_bytes) {
      EXPECT_LE(chunk.size(), c.max_bytes) << c.name;
    }
    std::array<uint8_t, 768> pal = to8(base);
    std::string error;
    ASSERT_TRUE(refdec::ApplyPaletteChunk(chunk.data(), chunk.size(), &pal, &error)) << c.name << ": " << error;
    EXPECT_EQ(pal, to8(next)) << c.name;
  }
}

// Even an unchanged palette gets a non-empty chunk: one 4-byte word whose length byte is 1. This
// fits inside the "unchanged" case's bound of 4 bytes.
TEST(EncodePaletteChunk, UnchangedPaletteIsTwoKeeps) {
  uint8_t p[768] = {};
  EXPECT_EQ(EncodePaletteChunk(p, p), (std::vector<uint8_t>{1, 0xFF, 0xFF, 0}));
}

}  // namespace
