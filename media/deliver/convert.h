// Row converters of frame delivery: source rows of 8, 16 (5-5-5), 24 (blue, green, red) or 32 bits into
// 32-bit canvas pixels (0x00RRGGBB, or 0xAARRGGBB when alpha is kept) or into 8-bit palette indices
// (copied, through the remap table, or through the nearest-colour cache). One converter is chosen per
// frame; each works on one row of n pixels.
#pragma once

#include <cstdint>

struct GFileRowContext {
  uint32_t lut[256];       // 8-bit sources: index -> 0x00RRGGBB
  const uint8_t* remap;    // 8-bit sources to 8-bit output: index -> output index
  uint16_t* cache;         // true-colour sources to 8-bit output (media/deliver/palette.h)
  const uint8_t* palette;  // output palette searched on a cache miss
  int32_t first, count;    // its allowed range
};

typedef void (*GFileRowFn)(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext* c);

// The converter to 32-bit pixels for a source depth; null for an unknown depth.
GFileRowFn gfile_row_to32(int32_t bits, bool keep_alpha);
// The converter to 8-bit indices: 8-bit sources are copied (remap false) or remapped, deeper ones go
// through the nearest-colour cache; null for an unknown depth.
GFileRowFn gfile_row_to8(int32_t bits, bool remap);

// Fills the 32-bit lookup of an 8-bit source from a palette of 256 × (red, green, blue).
void gfile_fill_lut(GFileRowContext* c, const uint8_t* palette);
