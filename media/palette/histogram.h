// The colour histogram of the palette analysis: per 18-bit key a 64-bit pixel count and the sums of the
// pixels' own 8-bit levels (so a palette colour is the true mean of its pixels, not of their keys),
// filled from pictures of any depth the frame filters deliver.
#pragma once

#include <cstdint>

#include "media/filters/picture.h"
#include "util/util_block.h"

struct PaletteBin {
  uint64_t count;
  uint64_t sum[3];  // red, green, blue
};

struct PaletteHistogram {
  UtilBlock<PaletteBin> bins;  // PALETTE_KEYS of them
  UtilBlock<uint32_t> row;     // one row as 0xAARRGGBB words
};

// Makes the bins (8 MB) and zeroes them; false when memory is short.
bool PaletteHistogramStart(PaletteHistogram* h);

// Counts the pixels of the width × height area of pic whose top-left pixel is (x, y); the area must
// lie inside the picture. False when memory for a row is short.
bool PaletteHistogramAdd(PaletteHistogram* h, const FilterPicture& pic, int32_t x, int32_t y, int32_t width,
                         int32_t height);

// Empties the bin of the key of each colour (red, green, blue triples).
void PaletteHistogramRemove(PaletteHistogram* h, const uint8_t* colours, int32_t count);
