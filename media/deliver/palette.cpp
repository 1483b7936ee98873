// System colours, the squared-difference table, the remap table and the nearest-colour search.
#include "media/deliver/palette.h"

#include <atomic>
#include <cstdlib>

namespace {

// Null means GFileBestPalette; atomic so setting and reading it from different threads do not
// race.
std::atomic<GFilePaletteFn> g_provider{nullptr};

// Squared distance of two RGB entries.
uint32_t distance(const uint8_t* a, const uint8_t* b) {
  // At most 3 × 255² = 195075.
  const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

uint32_t remap_cost(const uint8_t* source_palette, const uint8_t* palette, int32_t j, int32_t e) {
  // The factor 256 lets colour decide and the index gap only break ties: an exact colour at two
  // entries goes to the one nearer j. At most 256 × 195075 + 255, which fits 32 bits.
  return 256 * distance(source_palette + 3 * j, palette + 3 * e) + static_cast<uint32_t>(std::abs(j - e));
}

}  // namespace

void gfile_set_palette_provider(GFilePaletteFn provider) { g_provider.store(provider); }

GFilePaletteFn gfile_palette_provider() {
  GFilePaletteFn p = g_provider.load();
  return p ? p : GFileBestPalette;
}

const uint8_t GFILE_SYSTEM_COLOURS[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

void gfile_put_system_colours(uint8_t* palette) {
  for (int i = 0; i < 20; ++i) {
    // Table rows 0-9 go to entries 0-9, rows 10-19 to 236 + i: row 10 to 246, row 19 to 255.
    const int entry = i < 10 ? i : 236 + i;
    for (int c = 0; c < 3; ++c) palette[3 * entry + c] = GFILE_SYSTEM_COLOURS[i][c];
  }
}

const uint16_t* gfile_square_table() {
  // A function-local static, built once on first call; C++ makes that first construction
  // thread-safe.
  static const struct Table {
    uint16_t v[4096];
    Table() {
      for (int a = 0; a < 64; ++a) {
        // a = 10, b = 3 gives 49; the largest, 63², is 3969, which fits 16 bits.
        for (int b = 0; b < 64; ++b) v[64 * a + b] = static_cast<uint16_t>((a - b) * (a - b));
      }
    }
  } table;
  return table.v;
}

void gfile_build_remap(const uint8_t* source_palette, const uint8_t* palette, int32_t first, int32_t count,
                       uint8_t* remap) {
  for (int32_t j = 0; j < 256; ++j) {
    // Start at the entry matching j (folded into the range) and go round it once.
    int32_t e = j - first;
    // The modulo folds a negative start into range: first 10, count 236, j 5 gives e = 231, so the
    // search starts at entry 241.
    e = ((e % count) + count) % count;
    uint32_t best = UINT32_MAX;
    // With every cost at the maximum the result stays first.
    int32_t best_index = first;
    for (int32_t n = 0; n < count; ++n) {
      const int32_t index = first + e;
      const uint32_t cost = remap_cost(source_palette, palette, j, index);
      if (cost < best) {
        best = cost;
        best_index = index;
        if (cost == 0) break;
      }
      if (++e == count) e = 0;
    }
    remap[j] = static_cast<uint8_t>(best_index);
  }
}

uint8_t gfile_nearest_slow(const uint8_t* palette, int32_t first, int32_t count, uint32_t key) {
  const uint16_t* sq = gfile_square_table();
  // The key's three 6-bit channels are compared with each palette entry's top 6 bits (c >> 2).
  const uint32_t r = (key >> 12) & 63, g = (key >> 6) & 63, b = key & 63;
  uint32_t best = UINT32_MAX;
  int32_t best_index = first;
  for (int32_t i = first; i < first + count; ++i) {
    const uint8_t* c = palette + 3 * i;
    // At most 3 × 3969 = 11907, so no pair of values can overflow the sum.
    const uint32_t d = sq[64 * r + (c[0] >> 2)] + sq[64 * g + (c[1] >> 2)] + sq[64 * b + (c[2] >> 2)];
    if (d < best) {
      best = d;
      best_index = i;
      if (d == 0) break;
    }
  }
  return static_cast<uint8_t>(best_index);
}
