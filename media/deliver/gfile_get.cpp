// GFileGet: the next output frame of a graphics input, stepped from the source rate to the output rate,
// filtered, and converted into the caller's canvas as 32-bit pixels or as 8-bit pixels on a palette
// that is the source's own or computed by the palette analysis.
#include <cstring>

#include "media/deliver/convert.h"
#include "media/deliver/filter_chain.h"
#include "media/deliver/frame.h"
#include "media/deliver/palette.h"
#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "util/utilmalloc.h"

namespace {

// Reads one source frame into the current picture; false when the callback asked to stop.
bool read_source_frame(GFILE* g, bool* palette_changed) {
  // A handle without ops counts as a stop. A reader that leaves no picture gets a blank one, so
  // placement and conversion always have a picture; after frame_count frames the source is at its
  // end.
  if (!g->ops || !g->ops->read(g, palette_changed)) return false;
  if (!g->picture) gfile_blank_picture(g);
  g->started = 1;
  ++g->frames_read;
  if (g->frames_read >= g->frame_count) g->source_at_end = 1;
  return true;
}

// The canvas, made on first use: canvas pitch × canvas height, zeroed.
bool make_output(GFILE* g) {
  if (g->output) return true;
  // The width is rounded up to a multiple of 4, times 4 bytes for true colour: width 101 gives
  // 104, so 416 bytes a row, or 104 for 8-bit output.
  const int64_t pitch = ((int64_t{g->canvas_width} + 3) & ~int64_t{3}) * (g->true_colour ? 4 : 1);
  const uint64_t size = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(g->canvas_height);
  // Made once; later calls reuse the same canvas.
  g->output = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(size)));
  if (!g->output) return false;
  std::memset(g->output, 0, size);
  g->output_pitch = static_cast<int32_t>(pitch);
  return true;
}

// Converts the visible part of the picture into the canvas.
void convert_visible(GFILE* g, GFileRowFn row, const GFileRowContext* c) {
  // With no converter for the depth, or no picture, the canvas keeps its earlier contents.
  if (!row || !g->picture) return;
  const int32_t out_bytes = g->true_colour ? 4 : 1;
  const int32_t in_bits = g->bits;
  const GFilePlacement& p = g->place;
  for (int32_t y = 0; y < p.visible_h; ++y) {
    // The source starts at column pic_x and row pic_y of the picture, pic_x × bits / 8 bytes into
    // the row.
    const uint8_t* src = g->picture + static_cast<ptrdiff_t>(p.pic_y + y) * g->picture_pitch +
                         static_cast<ptrdiff_t>(p.pic_x) * in_bits / 8;
    // dest_x and dest_y are subtracted: dest_x = -10 writes picture column pic_x to canvas column
    // 10.
    uint8_t* dst = g->output + static_cast<ptrdiff_t>(y - p.dest_y) * g->output_pitch +
                   static_cast<ptrdiff_t>(-p.dest_x) * out_bytes;
    row(src, dst, p.visible_w, c);
  }
}

// Opens the palette source: the palette file, or the same input again.
GFILE* open_palette_source(GFILE* g) {
  // The range opened includes shift, so the source's palette covers both shifted positions.
  const int32_t entries = g->entries + g->shift;
  // A palette file is opened with none of the input's size or placement arguments; otherwise the
  // input is reopened over its selected frames, first_selected + 1 to first_selected +
  // frame_count, at pic_x and pic_y unless the placement starts left of or above the canvas.
  if (g->palette_file[0]) {
    return GFileOpen(g->palette_file, 1, g->rate_args[0], g->rate_args[1], g->rate_args[2], g->rate_args[3], 0, 0, 0,
                     0, 0, 0, 0, 0, g->interval, g->first_index_open, entries, 0, g->system_colours, 2, nullptr,
                     "Analyzing colors in", g->callback);
  }
  const int32_t x = g->place.x < 0 ? 0 : g->place.pic_x;
  const int32_t y = g->place.y < 0 ? 0 : g->place.pic_y;
  const int32_t start = static_cast<int32_t>(g->first_selected + 1);
  const int32_t end = static_cast<int32_t>(g->first_selected + g->frame_count);
  return GFileOpen(g->file_name, g->open_flags, g->rate_args[0], g->rate_args[1], g->rate_args[2], g->rate_args[3],
                   g->open_width_arg, g->open_height_arg, x, y, g->canvas_width, g->canvas_height, start, end,
                   g->interval, g->first_index_open, entries, 0, g->system_colours, g->dither, nullptr,
                   "Analyzing colors in", g->callback);
}

void close_palette_source(GFILE* g) {
  GFileClose(g->palette_source);
  g->palette_source = nullptr;
}

// One palette computation (countdown at 0). False when the palette source cannot be opened or the
// analysis was cancelled.
bool compute_palette(GFILE* g, const GFileFilters& f, bool* out_changed) {
  // The old palette is kept to tell afterwards whether the analysed range changed.
  uint8_t before[768];
  std::memcpy(before, g->palette, sizeof before);
  // The first time the whole source palette is taken; later only entries outside [first_index,
  // first_index + entries) are refreshed, so the analysed range keeps its earlier colours for the
  // provider to start from.
  if (!g->palette_started) {
    std::memcpy(g->palette, g->source_palette, 768);
  } else {
    for (int32_t i = 0; i < 256; ++i) {
      if (i < g->first_index || i >= g->first_index + g->entries) std::memcpy(g->palette + 3 * i, g->source_palette + 3 * i, 3);
    }
  }
  if (g->system_colours == 1) gfile_put_system_colours(g->palette);
  // The palette source stays open across calls until the analysis closes it below.
  if (!g->palette_source) {
    g->palette_source = open_palette_source(g);
    if (!g->palette_source) {
      gfile_say(g, ZLT_MSG_ERROR, "Error opening palette graphics file.");
      return false;
    }
  }
  // With a shift, successive computations move the range between first_index_open and
  // first_index_open + shift.
  if (g->shift) {
    g->first_index = g->first_index_open + (g->shift_toggle ? g->shift : 0);
    g->shift_toggle ^= 1;
  }
  GFILE* source = g->palette_source;
  source->first_index = g->first_index;
  source->entries = g->entries;
  source->cancelled = 0;
  const GFileFilters& used = g->palette_file[0] ? GFILE_NEUTRAL_FILTERS : f;
  // The provider gets the canvas as it stands from the previous frame.
  const uint32_t result = gfile_palette_provider()(
      source, g->palette, g->output, g->canvas_width, g->canvas_height, g->output_pitch, g->place.dest_x,
      g->place.dest_y, g->place.right, g->place.bottom, used.median, used.soften, used.levels, used.brightness,
      used.gamma, used.black);
  if (result == 0 && source->cancelled) {
    // A cancelled analysis is no palette: the caller is told to stop.
    close_palette_source(g);
    g->palette_countdown = 0;
    g->cancelled = 1;
    return false;
  }
  // A result of N lets the next N - 1 frames reuse this palette (deliver8 counts down): 5 gives a
  // countdown of 4. A result of 0 or above 0x8000 closes the source, so the next computation
  // reopens it.
  g->palette_countdown = result ? result - 1 : 0;
  if (result == 0 || result > 0x8000) close_palette_source(g);
  const int32_t from = 3 * g->first_index, bytes = 3 * g->entries;
  *out_changed = !g->palette_started || std::memcmp(before + from, g->palette + from, static_cast<size_t>(bytes)) != 0;
  g->palette_started = 1;
  return true;
}

// The 8-bit output of the current picture. False when the palette could not be computed.
bool deliver8(GFILE* g, const GFileFilters& f, bool source_palette_changed) {
  GFileRowContext c{};
  // Analysis is needed for a palette file, a palette mode, a source deeper than 8 bits or an
  // interval under 32000; otherwise the source palette is used directly.
  const bool analyse = g->palette_file[0] || g->palette_mode != 0 || g->bits > 8 || g->interval < 32000;
  bool use_remap;
  bool out_changed = false;
  if (analyse) {
    if (g->palette_countdown > 0) {
      --g->palette_countdown;
    } else if (!compute_palette(g, f, &out_changed)) {
      return false;
    }
    use_remap = true;
  } else {
    uint8_t before[768];
    std::memcpy(before, g->palette, sizeof before);
    std::memcpy(g->palette, g->source_palette, 768);
    if (g->system_colours == 1) gfile_put_system_colours(g->palette);
    out_changed = !g->palette_started || std::memcmp(before, g->palette, 768) != 0;
    g->palette_started = 1;
    // The remap is needed only when the output indices may differ from the source's: system
    // colours or a range other than all 256 entries.
    use_remap = g->system_colours == 1 || g->first_index != 0 || g->entries != 256;
  }
  // If the canvas cannot be made the frame still counts as delivered, with nothing written.
  if (!make_output(g)) return true;
  // Deep sources drop the remap; the cache is emptied whenever the palette changed or it was just
  // made, because its slots hold indices into the old palette.
  if (g->bits > 8) {
    utilfree(g->remap);
    g->remap = nullptr;
    if (!g->colour_cache) {
      g->colour_cache = static_cast<uint16_t*>(utilmalloc(GFILE_COLOUR_CACHE_ENTRIES * 2));
      if (!g->colour_cache) return true;
      out_changed = true;
    }
    if (out_changed) std::memset(g->colour_cache, 0, GFILE_COLOUR_CACHE_ENTRIES * 2);
    c.cache = g->colour_cache;
    c.palette = g->palette;
    c.first = g->first_index;
    c.count = g->entries;
  } else if (use_remap) {
    if (!g->remap) {
      g->remap = static_cast<uint8_t*>(utilmalloc(256));
      if (!g->remap) return true;
      out_changed = true;
    }
    // The remap is rebuilt when either palette changed or the table is new.
    if (out_changed || source_palette_changed) {
      gfile_build_remap(g->source_palette, g->palette, g->first_index, g->entries, g->remap);
    }
    c.remap = g->remap;
  }
  // Zeroing when member_changed is set keeps parts of the earlier picture outside the new visible
  // area from remaining.
  if (g->member_changed) std::memset(g->output, 0, static_cast<size_t>(g->output_pitch) * g->canvas_height);
  convert_visible(g, gfile_row_to8(g->bits, use_remap), &c);
  return true;
}

void deliver32(GFILE* g) {
  if (!make_output(g)) return;
  if (g->member_changed) std::memset(g->output, 0, static_cast<size_t>(g->output_pitch) * g->canvas_height);
  GFileRowContext c{};
  // The lookup is filled only for 8-bit sources; other depths do not read it.
  if (g->bits == 8) gfile_fill_lut(&c, g->source_palette);
  convert_visible(g, gfile_row_to32(g->bits, g->keep_alpha != 0), &c);
}

}  // namespace

// The first call, or one with no picture, reads one frame; later calls read until frames_read
// reaches what output frame out_done needs, so a slower output rate repeats the picture without
// reading.
bool gfile_next_frame(GFILE* g, const GFileFilters& filters, bool* palette_changed) {
  g->cancelled = 0;
  g->member_changed = 0;
  bool read_any = false;
  if (!g->started || !g->picture) {
    if (!read_source_frame(g, palette_changed)) {
      g->cancelled = 1;
      return false;
    }
    read_any = true;
  } else {
    const uint64_t needed = gfile_sources_for_output(g, g->out_done);
    while (!g->source_at_end && g->frames_read < needed) {
      if (!read_source_frame(g, palette_changed)) {
        g->cancelled = 1;
        return false;
      }
      read_any = true;
    }
  }
  // The filters run only on a newly read frame, so a repeated picture is not filtered again.
  if (read_any) gfile_filter_chain(g, filters);
  // Placement is recomputed every frame from the picture's current size.
  gfile_place(g, g->picture_width, g->picture_height);
  ++g->out_done;
  if (g->out_done >= g->out_count) g->at_end = 1;
  return true;
}

// 1 for a delivered frame; 0 for a null handle, a stop from the callback, or a palette that could
// not be computed.
extern "C" uint8_t VEXIL_API GFileGet(GFILE* g, int32_t median, int32_t soften, int32_t levels, int32_t brightness,
                                      float gamma, int32_t black) {
  if (!g) return 0;
  g->cancelled = 0;
  if (g->callback) {
    // The progress position is the output frame of the next source frame, counted from 1.
    const uint64_t position = gfile_output_of_source(g, uint64_t{g->first_selected} + g->frames_read) + 1;
    const uint64_t end = gfile_output_of_source(g, uint64_t{g->first_selected} + g->frame_count);
    if (gfile_say(g, ZLT_MSG_PROGRESS, "%s frame %li of %li...", g->status, static_cast<long>(position),
                  static_cast<long>(end))) {
      g->cancelled = 1;
      return 0;
    }
  }
  // levels is clamped to 0..128: 200 becomes 128, -5 becomes 0.
  const GFileFilters filters = {median, soften, levels > 128 ? 128 : (levels < 0 ? 0 : levels), brightness, gamma,
                                black};
  bool palette_changed = false;
  if (!gfile_next_frame(g, filters, &palette_changed)) return 0;
  if (g->true_colour) {
    deliver32(g);
    return 1;
  }
  return deliver8(g, filters, palette_changed) ? 1 : 0;
}
