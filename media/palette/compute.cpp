// A palette from a histogram: reservation, reduction, placement.
#include "media/palette/compute.h"

#include "media/deliver/palette.h"
#include "media/palette/place.h"
#include "media/palette/reduce.h"

int PaletteCompute(PaletteHistogram* h, const PaletteRange& range, const uint64_t usage[256],
                   ZLTMessageFn callback, uint8_t palette[768]) {
  // System colours are written first so the removals below read the reserved colours back out of
  // palette.
  if (range.reserve) {
    gfile_put_system_colours(palette);
    // The reserved entries serve their colours; the analysis need not.
    PaletteHistogramRemove(h, palette + 3 * range.first, range.low);
    // High reserved entries end the range: first 0, count 256 and high 10 give entries 246 to 255.
    PaletteHistogramRemove(h, palette + 3 * (range.first + range.count - range.high), range.high);
  }
  uint8_t colours[768];
  const PaletteReduction r = PaletteReduce(h->bins.get(), range.colours, callback, PALETTE_SPLIT_FAST, colours);
  if (r.status == PALETTE_REDUCE_NO_MEMORY) return PALETTE_OUT_OF_MEMORY;
  if (r.status == PALETTE_REDUCE_EMPTY || r.colours == 0) return PALETTE_NOTHING_TO_DO;
  if (callback) callback("Minimizing palette changes...", ZLT_MSG_FIRST);
  // Colours go after the low reserved entries; r.colours may be below range.colours, and unfilled
  // slots keep their colours.
  PalettePlace(palette, range.first + range.low, range.colours, colours, r.colours, usage);
  return PALETTE_COMPUTED;
}
