// Nearest-colour search for the conversion of true-colour pictures to a palette.
#include "media/palette/nearest.h"

#include <cstring>

bool PaletteNearestStart(PaletteNearest* n, const uint8_t palette[768], int32_t first, int32_t count) {
  // Written as first > 256 - count so the sum cannot overflow; first 250 with count 7 is refused.
  if (first < 0 || count < 1 || first > 256 - count) return false;
  if (!n->cache && !n->cache.reset(PALETTE_KEYS)) return false;
  // Zero marks an unsearched key, so each start drops the previous palette's answers.
  std::memset(n->cache.get(), 0, sizeof(uint16_t) * PALETTE_KEYS);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) n->level[i][c] = palette[3 * i + c] >> 2;
  n->first = first;
  n->count = count;
  return true;
}

uint8_t PaletteNearestSearch(PaletteNearest* n, uint32_t key) {
  const int r = PaletteKeyRed(key), g = PaletteKeyGreen(key), b = PaletteKeyBlue(key);
  int best = n->first;
  // Above any real distance, whose largest is 3 × 63² = 11907.
  int best_d = 1 << 30;
  for (int e = n->first; e < n->first + n->count; ++e) {
    const int dr = r - n->level[e][0], dg = g - n->level[e][1], db = b - n->level[e][2];
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = e;
      // An exact match ends the search; the strict < keeps the earliest entry on a tie.
      if (d == 0) break;
    }
  }
  // Stored plus 256 so that entry 0 differs from an empty slot.
  n->cache[key] = static_cast<uint16_t>(best + 256);
  return static_cast<uint8_t>(best);
}

void PaletteNearestRow(PaletteNearest* n, const uint32_t* argb, int32_t count, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i) out[i] = PaletteNearestIndex(n, PaletteKey(argb[i]));
}
