// The nearest palette entry of a true-colour pixel, at 6 bits a channel, cached per 18-bit key.
#pragma once

#include <cstdint>

#include "media/palette/palette.h"
#include "util/util_block.h"

struct PaletteNearest {
  UtilBlock<uint16_t> cache;  // PALETTE_KEYS slots: entry + 256, or 0 while not yet searched
  uint8_t level[256][3] = {};  // the top 6 bits of each entry's red, green, blue
  int32_t first = 0, count = 0;
};

// Takes the entries first .. first + count - 1 of palette (256 × red, green, blue) as the ones to choose
// from and empties the cache (made on first use, 512 KB). False when memory is short or the range is
// not inside the palette.
bool PaletteNearestStart(PaletteNearest* n, const uint8_t palette[768], int32_t first, int32_t count);

// The entry nearest to a key: the smallest sum of squared 6-bit differences, the first one on a tie.
inline uint8_t PaletteNearestIndex(PaletteNearest* n, uint32_t key);

uint8_t PaletteNearestSearch(PaletteNearest* n, uint32_t key);

// The entries of count 0xAARRGGBB pixels.
void PaletteNearestRow(PaletteNearest* n, const uint32_t* argb, int32_t count, uint8_t* out);

inline uint8_t PaletteNearestIndex(PaletteNearest* n, uint32_t key) {
  const uint16_t v = n->cache[key];
  return v ? static_cast<uint8_t>(v - 256) : PaletteNearestSearch(n, key);
}
