// GFileBestPalette: the palette of the next window of frames of a palette source, computed from the
// frames as the filters deliver them and placed to spare the previous output frame.
#include <cstring>

#include "media/deliver/filter_chain.h"
#include "media/deliver/frame.h"
#include "media/deliver/palette.h"
#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "media/palette/compute.h"
#include "media/palette/place.h"

namespace {

// A window of 0x8000 frames or more would read as the end of the source in the result.
constexpr uint32_t kLongestWindow = 0x7FFF;

// Counts the visible part of the handle's current picture, and the canvas it leaves uncovered as black.
bool count_frame(const GFILE* g, PaletteHistogram* h) {
  const GFilePlacement& p = g->place;
  uint64_t visible = 0;
  if (g->picture && p.visible_w > 0 && p.visible_h > 0) {
    if (!PaletteHistogramAdd(h, gfile_current_picture(g), p.pic_x, p.pic_y, p.visible_w, p.visible_h)) return false;
    visible = static_cast<uint64_t>(p.visible_w) * static_cast<uint64_t>(p.visible_h);
  }
  auto extent = [](int32_t dest, int32_t shown, int32_t uncovered) {
    return static_cast<uint64_t>(dest < 0 ? -static_cast<int64_t>(dest) : dest) + static_cast<uint64_t>(shown) +
           static_cast<uint64_t>(uncovered);
  };
  const uint64_t canvas = extent(p.dest_x, p.visible_w, p.right) * extent(p.dest_y, p.visible_h, p.bottom);
  if (canvas > visible) h->bins[0].count += canvas - visible;
  return true;
}

uint32_t out_of_memory(const GFILE* g) {
  gfile_say(g, ZLT_MSG_ERROR, "Out of memory.");
  return 0;
}

}  // namespace

extern "C" uint32_t VEXIL_API GFileBestPalette(GFILE* g, uint8_t* palette, const uint8_t* previous,
                                               int32_t canvas_width, int32_t canvas_height, int32_t pitch,
                                               int32_t dest_x, int32_t dest_y, int32_t right, int32_t bottom,
                                               int32_t median, int32_t soften, int32_t levels, int32_t brightness,
                                               float gamma, int32_t black) {
  if (!g || !palette) return 0;
  PaletteRange range;
  if (!PaletteRangeMake(g->first_index, g->entries, g->system_colours, &range)) return 0;
  const GFileFilters filters = {median, soften, levels, brightness, gamma, black};
  bool new_palette = false;
  // The window's first frame: read now, unless the frame that ended the last window waits.
  if (!g->palette_preread) {
    if (!gfile_next_frame(g, filters, &new_palette)) return 0;
    g->palette_preread = 1;
  }
  if (g->interval >= 32000 && g->palette_mode == 0 && g->bits <= 8) {
    // A palettised source keeps its own palette.
    g->palette_preread = 0;
    std::memcpy(palette + 3 * range.first, g->source_palette + 3 * range.first, 3 * static_cast<size_t>(range.count));
    if (g->system_colours == 1) gfile_put_system_colours(palette);
    return g->at_end ? GFILE_PALETTE_END : 1;
  }

  PaletteHistogram hist;
  if (!PaletteHistogramStart(&hist)) return out_of_memory(g);
  const uint32_t interval = g->interval > 0 ? static_cast<uint32_t>(g->interval) : kLongestWindow;
  const uint32_t window = interval < kLongestWindow ? interval : kLongestWindow;
  uint32_t frames = 0;
  for (;;) {
    if (g->callback) {
      const uint64_t read = uint64_t{g->first_selected} + g->frames_read - (g->palette_preread ? 1 : 0);
      const uint64_t position = gfile_output_of_source(g, read) + 1;
      const uint64_t end = gfile_output_of_source(g, uint64_t{g->first_selected} + g->frame_count);
      if (gfile_say(g, frames == 0 ? ZLT_MSG_FIRST : ZLT_MSG_PROGRESS, "%s frame %li of %li...", g->status,
                    static_cast<long>(position), static_cast<long>(end))) {
        g->cancelled = 1;
        return 0;
      }
    }
    if (!g->palette_preread) {
      new_palette = false;
      if (!gfile_next_frame(g, filters, &new_palette)) return 0;
      // Palette mode 2: a new source palette starts a new window.
      if (g->palette_mode == 2 && new_palette && frames > 0) {
        g->palette_preread = 1;
        break;
      }
    }
    g->palette_preread = 0;
    if (!count_frame(g, &hist)) return out_of_memory(g);
    ++frames;
    if (g->at_end || frames >= window) break;
  }

  uint64_t usage[256] = {};
  if (previous) PaletteCountUsage(previous, canvas_width, canvas_height, pitch, dest_x, dest_y, right, bottom, usage);
  // An empty histogram (nothing but reserved colours) leaves the palette as it is: the frames were
  // still analysed, and the next window goes on from here.
  if (PaletteCompute(&hist, range, usage, g->callback, palette) == PALETTE_OUT_OF_MEMORY) return out_of_memory(g);
  return g->at_end ? GFILE_PALETTE_END : frames;
}
