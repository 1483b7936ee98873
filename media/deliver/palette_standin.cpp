// Stand-in for the palette analysis until it is part of this library: GFileBestPalette reads the
// source's window of frames like the real analysis and fills the free entries of the allowed range with
// a fixed colour cube (6 levels per channel, then greys).
#include <cstring>

#include "media/deliver/frame.h"
#include "media/deliver/palette.h"
#include "media/input/geometry.h"
#include "media/input/readers.h"

namespace {

// Writes n RGB triples starting at entry from. The first 216 form a 6×6×6 cube with levels 0, 51,
// …, 255 per channel; for example, i = 43 gives red 51×1, green 51×(7 % 6) = 51 and blue 51×(43 %
// 6) = 51. Any entries after those are greys.
void fill_cube(uint8_t* palette, int32_t from, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* c = palette + 3 * (from + i);
    if (i < 216) {
      c[0] = static_cast<uint8_t>(51 * (i / 36));
      c[1] = static_cast<uint8_t>(51 * (i / 6 % 6));
      c[2] = static_cast<uint8_t>(51 * (i % 6));
    } else {
      // Grey steps of 255/39 from 0: i = 216 gives 0 and i = 255 gives 255.
      c[0] = c[1] = c[2] = static_cast<uint8_t>((i - 216) * 255 / 39);
    }
  }
}

}  // namespace

// The unnamed arguments are ignored; only the filter settings and the output palette are used.
extern "C" uint32_t VEXIL_API GFileBestPalette(GFILE* g, uint8_t* palette, const uint8_t*, int32_t, int32_t, int32_t,
                                               int32_t, int32_t, int32_t, int32_t, int32_t median, int32_t soften,
                                               int32_t levels, int32_t brightness, float gamma, int32_t black) {
  if (!g || !palette) return 0;
  const GFileFilters filters = {median, soften, levels, brightness, gamma, black};
  const int32_t first = g->first_index, count = g->entries;
  bool palette_changed = false;
  // With a long interval, palette mode 0 and 8 bits or fewer, one frame is read and the source's
  // own entries for the allowed range are copied.
  if (g->interval >= 32000 && g->palette_mode == 0 && g->bits <= 8) {
    if (!gfile_next_frame(g, filters, &palette_changed)) return 0;
    std::memcpy(palette + 3 * first, g->source_palette + 3 * first, static_cast<size_t>(count) * 3);
    if (g->system_colours == 1) gfile_put_system_colours(palette);
    return g->at_end ? GFILE_PALETTE_END : 1;
  }
  uint32_t frames = 0;
  while (frames < static_cast<uint32_t>(g->interval)) {
    // Progress shows output positions counted from 1, against the output position of the
    // selection's end.
    const uint64_t position = gfile_output_of_source(g, g->first_selected + g->frames_read) + 1;
    const uint64_t end = gfile_output_of_source(g, uint64_t{g->first_selected} + g->frame_count);
    if (gfile_say(g, frames == 0 ? ZLT_MSG_FIRST : ZLT_MSG_PROGRESS, "%s frame %li of %li...", g->status,
                  static_cast<long>(position), static_cast<long>(end))) {
      // A true result from gfile_say means the user cancelled; the flag is set and 0 returned.
      g->cancelled = 1;
      return 0;
    }
    if (!gfile_next_frame(g, filters, &palette_changed)) return 0;
    ++frames;
    if (g->at_end) break;
  }
  int32_t low = 0, high = 0;
  if (g->system_colours != 2) {
    // Unless system_colours is 2, entries below 10 and from 246 up are kept out of the cube. For
    // first 0 and count 256, low and high are both 10, so 236 entries are filled from entry 10.
    if (first < 10) low = 10 - first;
    if (first + count > 246) high = first + count - 246;
    gfile_put_system_colours(palette);
  }
  if (count - low - high > 0) fill_cube(palette, first + low, count - low - high);
  // Returns the number of frames read, or the end marker once the source is exhausted.
  return g->at_end ? GFILE_PALETTE_END : frames;
}
