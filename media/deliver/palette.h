// The 8-bit side of frame delivery: the seam to the palette analysis, the Windows system colours, the
// squared-difference table of 6-bit values and the two ways source pixels find their output index (the
// remap table for palettised sources, the nearest-colour cache for true colour).
//
// The palette provider is GFileBestPalette unless a test installs another one. GFileGet calls it with
// the palette-source handle (a GFILE it opened for analysis; its first_index and entries are set to the
// allowed range before each call) and the arguments of GFileBestPalette. A provider reads frames of the
// source with gfile_next_frame (media/deliver/frame.h) and returns the frames analysed, GFILE_PALETTE_END
// at the end of the source, or 0; a provider that stops because the callback asked it to sets
// source->cancelled, which makes GFileGet return false.
//
// The stand-in GFileBestPalette in palette_standin.cpp fills the range with a fixed colour cube; the
// palette-analysis family replaces that file.
#pragma once

#include <cstdint>

#include "media/input/gfile.h"

typedef uint32_t(VEXIL_API* GFilePaletteFn)(GFILE* source, uint8_t* palette, const uint8_t* previous,
                                            int32_t canvas_width, int32_t canvas_height, int32_t pitch,
                                            int32_t dest_x, int32_t dest_y, int32_t right, int32_t bottom,
                                            int32_t median, int32_t soften, int32_t levels, int32_t brightness,
                                            float gamma, int32_t black);

// For tests: the provider GFileGet calls; null restores GFileBestPalette. Process-wide.
void gfile_set_palette_provider(GFilePaletteFn provider);
GFilePaletteFn gfile_palette_provider();

// The 20 Windows system colours (red, green, blue): entries 0-9, then entries 246-255.
extern const uint8_t GFILE_SYSTEM_COLOURS[20][3];
// Writes them into entries 0-9 and 246-255 of a 768-byte palette.
void gfile_put_system_colours(uint8_t* palette);

// 4096 entries: entry 64 × a + b = (a - b)² for 6-bit a and b.
const uint16_t* gfile_square_table();

// The remap table: for each source index j the output entry e of [first, first + count) closest to
// source colour j by 256 × (squared RGB distance) + |j - e|, searched from the entry matching j and
// wrapping round the range; the first minimum wins, an exact match stops the search.
void gfile_build_remap(const uint8_t* source_palette, const uint8_t* palette, int32_t first, int32_t count,
                       uint8_t* remap);

// The nearest-colour cache: the output index for an 18-bit key (red in bits 12-17, green 6-11, blue
// 0-5), searched over [first, first + count) by the sum of squared 6-bit differences on a miss (first
// minimum wins, zero stops) and kept as index + 256 (0 marks an empty slot).
inline uint32_t gfile_colour_key(uint32_t r, uint32_t g, uint32_t b) { return (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2); }
uint8_t gfile_nearest_slow(const uint8_t* palette, int32_t first, int32_t count, uint32_t key);
inline uint8_t gfile_nearest(uint16_t* cache, const uint8_t* palette, int32_t first, int32_t count, uint32_t key) {
  const uint16_t hit = cache[key];
  if (hit) return static_cast<uint8_t>(hit - 256);
  const uint8_t index = gfile_nearest_slow(palette, first, count, key);
  cache[key] = static_cast<uint16_t>(index + 256);
  return index;
}
constexpr uint32_t GFILE_COLOUR_CACHE_ENTRIES = 1u << 18;
