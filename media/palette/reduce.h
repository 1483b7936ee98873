// Colour reduction: cuts the colours of a histogram into boxes, always splitting the box whose best cut
// lowers the weighted error most, and gives each box's mean as a palette colour.
#pragma once

#include <cstdint>

#include "media/message.h"
#include "media/palette/histogram.h"

enum { PALETTE_REDUCE_OK = 0, PALETTE_REDUCE_EMPTY = 1, PALETTE_REDUCE_NO_MEMORY = 2 };

struct PaletteReduction {
  int32_t status = PALETTE_REDUCE_OK;
  int32_t colours = 0;  // colours written
};

// How the best cut of a box is searched: the fast way (one pass over the box's keys into prefix sums
// per threshold) or the plain way (one pass over the keys per candidate), which gives the same cuts.
enum { PALETTE_SPLIT_FAST = 0, PALETTE_SPLIT_REFERENCE = 1 };

// Reduces the colours counted in bins (PALETTE_KEYS of them) to at most n (0..256) colours, written to
// out as red, green, blue triples in box order: each the mean of its box's pixels, rounded. Progress goes to callback ("Reducing the number of
// colors (N%)..."); a nonzero answer stops the cutting and the boxes made so far give the colours.
// EMPTY when no counter is set (out untouched), NO_MEMORY when the work area cannot be had.
PaletteReduction PaletteReduce(const PaletteBin* bins, int32_t n, ZLTMessageFn callback, int method,
                               uint8_t* out);
