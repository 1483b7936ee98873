// A palette from a histogram of the analysed frames: the system colours reserved, the free entries
// filled with the reduced colours and placed to spare the previous frame's pixels.
#pragma once

#include <cstdint>

#include "media/message.h"
#include "media/palette/histogram.h"
#include "media/palette/palette.h"

enum { PALETTE_COMPUTED = 0, PALETTE_NOTHING_TO_DO = 1, PALETTE_OUT_OF_MEMORY = 2 };

// Writes the system colours when the range reserves them (clearing their keys from the histogram),
// reduces the histogram to range.colours colours and places them into the range's free entries of
// palette, weighing each entry's change by usage (256 counters of the previous frame's pixels, all 0
// without one). Progress lines go to callback. NOTHING_TO_DO when no colour is left to compute from (the
// free entries keep their colours); OUT_OF_MEMORY when the reduction's work area cannot be had.
int PaletteCompute(PaletteHistogram* h, const PaletteRange& range, const uint64_t usage[256],
                   ZLTMessageFn callback, uint8_t palette[768]);
