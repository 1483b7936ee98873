// GFileOpen: the arguments, the choice between a list, a numbered sequence and a single file (detected
// through the table in detect.cpp), and what every type shares afterwards: the 2 GB warning, frame
// selection, scaled size, canvas, placement and rates.
//
// Arguments (all 32-bit): name; flags (bits 0-2 palette mode: 0 = 32-bit output, n = 8-bit output
// with mode n - 1; 0x100 keep alpha; 0x200/0x400 halve the scaled height/width; 0x800/0x1000 deinterlace
// keeping field 1/2; 0x2000 blend fields; 0x4000 triangle, 0x8000 box resampling, 0x4000 winning);
// timing rate numerator, denominator (0 in either: the file's); output rate numerator, denominator (0 in
// either, or a pair giving no output frame: the timing rate); width, height (0: source; -1: from the
// other by the aspect ratio; -2..-1000: that many times; below -1000: (-value - 1000) per mille); x, y
// (the picture column and row at the canvas's top-left; negative moves the picture right or down);
// canvas width, height (0: the scaled size); start frame (1-based, 0 = 1); end frame (inclusive, 0 =
// all); palette interval (frames per analysis window, 0 = one palette for all); first palette index,
// palette entries (0 or above 256: 256; the range is kept inside 0..255); palette shift (clipped to
// (entries + 1) / 2); system colours (1: entries 0-9 and 246-255 are the Windows colours; 2: no
// reservation; other: reserved when analysing); smooth-area dither (0 auto, 1 always, 2 never); palette
// file (a picture whose colours give the palette, or null/empty); status text (prefix of progress
// lines, null: "Processing"); callback.
#include <cstring>

#include "media/input/geometry.h"
#include "media/input/list_reader.h"
#include "media/input/readers.h"
#include "util/filenames.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

constexpr uint64_t kTwoGigabytes = uint64_t{1} << 31;

const char kTooLargeAvi[] =
    "This AVI file is larger than 2 GB.\n\nYou need to install DirectShow to read these files.\nOtherwise, Windows "
    "will crash when the\nZLT Video Tools asks it to decompress the first frame past the 2 GB limit.\n\nYou should "
    "re-create this file in a format that supports greater than 2 GB files\n(like QuickTime) or use a series of "
    "still images.\n\nThe ZLT Video Tools will try to use the file anyway unless you cancel the operation...";

GFILE* fail(GFILE* g, const char* name) {
  gfile_say(g, ZLT_MSG_ERROR, "Error opening: %s", name ? name : "");
  GFileClose(g);
  return nullptr;
}

// Step 1: the arguments that do not depend on the source.
void store_arguments(GFILE* g, uint32_t flags, int32_t interval, int32_t first, int32_t entries, int32_t shift,
                     int32_t system_colours, int32_t dither) {
  const uint32_t mode = flags & GFILE_PALETTE_MASK;
  g->open_flags = flags;
  g->halve = flags & (GFILE_HALVE_WIDTH | GFILE_HALVE_HEIGHT);
  g->true_colour = mode == 0;
  g->palette_mode = mode ? static_cast<int32_t>(mode) - 1 : 0;
  g->keep_alpha = (flags & GFILE_KEEP_ALPHA) != 0;
  g->resample_kind = (flags & GFILE_TRIANGLE) ? 1 : (flags & GFILE_BOX) ? 2 : 0;
  g->deinterlace = static_cast<int32_t>(((flags >> 11) & 3) | ((flags & GFILE_BLEND_FIELDS) ? 8 : 0));
  g->flags = mode | (flags & (GFILE_KEEP_ALPHA | GFILE_FIELD_1 | GFILE_FIELD_2 | GFILE_BLEND_FIELDS)) |
             (g->resample_kind == 1 ? uint32_t{GFILE_TRIANGLE} : g->resample_kind == 2 ? uint32_t{GFILE_BOX} : 0u);
  const uint32_t window = static_cast<uint32_t>(interval);
  g->interval = (window == 0 || window > GFILE_PALETTE_END) ? static_cast<int32_t>(GFILE_PALETTE_END)
                                                            : static_cast<int32_t>(window);
  if (entries <= 0 || entries > 256) entries = 256;
  if (first < 0) first = 0;
  if (first + entries > 256) first = 256 - entries;
  if (shift < 0) shift = 0;
  if (shift > (entries + 1) / 2) shift = (entries + 1) / 2;
  g->first_index = g->first_index_open = first;
  g->entries = entries - shift;
  g->shift = shift;
  g->system_colours = system_colours;
  g->dither = dither;
}

// Step 7, for every type: file size, the 2 GB warning, selection, geometry, placement and rates.
bool complete(GFILE* g) {
  if (!gfile_size_ok(g->source_width, g->source_height) || g->total_frames == 0) return false;
  if (g->detected_bits != 8 && g->detected_bits != 16 && g->detected_bits != 24 && g->detected_bits != 32) {
    return false;
  }
  if (g->file_size == 0) g->file_size = zltfilesize(g->file_name);
  if (g->type == GFILE_TYPE_AVI && g->file_size >= kTwoGigabytes) gfile_say(g, ZLT_MSG_WARNING, "%s", kTooLargeAvi);
  const GFileSelection sel =
      gfile_select(static_cast<uint32_t>(g->start_arg), static_cast<uint32_t>(g->end_arg), g->total_frames);
  g->first_selected = sel.first;
  g->frame_count = sel.count;
  if (!gfile_scaled_size(g->width_arg, g->height_arg, g->source_width, g->source_height, g->halve,
                         &g->scaled_width, &g->scaled_height)) {
    return false;
  }
  g->source_bits = g->detected_bits;
  if (g->scaled_width != g->source_width || g->scaled_height != g->source_height) g->source_bits = 32;
  g->bits = g->source_bits;
  g->canvas_width = g->canvas_arg_w ? g->canvas_arg_w : g->scaled_width;
  g->canvas_height = g->canvas_arg_h ? g->canvas_arg_h : g->scaled_height;
  if (!gfile_size_ok(g->canvas_width, g->canvas_height)) return false;
  gfile_place(g, g->scaled_width, g->scaled_height);
  gfile_set_rates(g);
  return true;
}

}  // namespace

extern "C" GFILE* VEXIL_API GFileOpen(const char* name, uint32_t flags, int32_t timing_num, int32_t timing_den,
                                      int32_t out_num, int32_t out_den, int32_t width, int32_t height, int32_t x,
                                      int32_t y, int32_t canvas_width, int32_t canvas_height, int32_t start,
                                      int32_t end, int32_t palette_interval, int32_t first_index, int32_t entries,
                                      int32_t palette_shift, int32_t system_colours, int32_t dither,
                                      const char* palette_file, const char* status, ZLTMessageFn callback) {
  GFILE* g = static_cast<GFILE*>(utilmalloc(sizeof(GFILE)));
  if (!g) return nullptr;
  std::memset(g, 0, sizeof *g);
  g->callback = callback;
  if (!name || !name[0] || !gfile_copy_name(g->file_name, name)) return fail(g, name);
  if (!gfile_copy_name(g->palette_file, palette_file ? palette_file : "")) return fail(g, palette_file);
  store_arguments(g, flags, palette_interval, first_index, entries, palette_shift, system_colours, dither);
  g->rate_args[0] = timing_num;
  g->rate_args[1] = timing_den;
  g->rate_args[2] = out_num;
  g->rate_args[3] = out_den;
  g->width_arg = g->open_width_arg = width;
  g->height_arg = g->open_height_arg = height;
  g->place.x = x;
  g->place.y = y;
  g->canvas_arg_w = canvas_width;
  g->canvas_arg_h = canvas_height;
  g->start_arg = start;
  g->end_arg = end;
  if (canvas_width < 0 || canvas_height < 0) return fail(g, name);
  const char* text = status ? status : "Processing";
  const size_t n = std::strlen(text) < GFILE_NAME_SIZE ? std::strlen(text) : GFILE_NAME_SIZE - 1;
  std::memcpy(g->status, text, n);
  g->status[n] = '\0';

  if (list_is_sequence(name)) {
    if (!gfile_open_list(g, name, nullptr)) {
      GFileClose(g);
      return nullptr;
    }
  } else if (gfile_extension_is(name, ".LST")) {
    ZLTFILE* list = ZLTFileOpen(4096, name, ZLTFILE_READ);
    if (!list) return fail(g, name);
    if (!gfile_open_list(g, name, list)) {
      GFileClose(g);
      return nullptr;
    }
  } else {
    if (HasExtension(name) && !gfile_file_exists(name)) return fail(g, name);
    if (!gfile_detect(g, name)) return fail(g, name);
  }
  if (!complete(g)) return fail(g, g->file_name);
  return g;
}
