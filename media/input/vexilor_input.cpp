// Vexilor movies as a graphics input: opened through the runtime (by name, or from a program's file
// handle), decoded into an 8-bit buffer frame by frame with the palette taken when it changes.
#include <cstring>

#include "media/deliver/guarded_sites.h"
#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "platform/platform.h"
#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "util/utilmalloc.h"

namespace {

struct VexilorState : GFileReaderState {
  VexilMovie* movie;
  uint8_t* buffer;  // width × height palette indices, bound to the runtime
  bool palette_taken;
  PlatFile program;  // the program file the movie was opened from (ours to close), or invalid
};

VexilorState* state(GFILE* g) { return static_cast<VexilorState*>(g->reader); }

bool read_frame(GFILE* g, bool* palette_changed) {
  VexilorState* s = state(g);
  VexilMovie* m = s->movie;
  const int32_t w = static_cast<int32_t>(m->width), h = static_cast<int32_t>(m->height);
  if (!s->buffer) {
    s->buffer = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(w) * static_cast<uint32_t>(h)));
    if (s->buffer) std::memset(s->buffer, 0, static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!s->buffer || !VexilSetOutputBuffer(m, 0, 0, w, h, s->buffer, VEXIL_OUTPUT_8BIT)) {
      utilfree(s->buffer);
      s->buffer = nullptr;
      gfile_blank_picture(g);
      return true;
    }
  }
  if (!g->started) {
    // Frames before the selection are decoded (the picture builds on them) and stepped over.
    for (bool first = true; m->current_frame < g->first_selected && !m->read_failed; first = false) {
      if (gfile_say_skipping(g, m->current_frame, first)) return false;
      gfile_guarded(g, GFILE_SITE_VEXILOR_SKIP, [m] { VexilDecodeFrame(m); });
      VexilAdvanceFrame(m);
    }
  }
  g->bytes_read = m->frame_bytes;
  gfile_guarded(g, GFILE_SITE_VEXILOR_READ, [m] { VexilDecodeFrame(m); });
  if (m->palette_changed || !s->palette_taken) {
    *palette_changed = std::memcmp(g->source_palette, m->palette, 768) != 0 || !s->palette_taken;
    std::memcpy(g->source_palette, m->palette, 768);
    s->palette_taken = true;
  }
  VexilAdvanceFrame(m);
  g->picture = s->buffer;
  g->picture_pitch = w;
  g->picture_width = w;
  g->picture_height = h;
  g->bits = 8;
  return true;
}

void reset(GFILE* g) {
  VexilorState* s = state(g);
  VexilRewind(s->movie);
  s->palette_taken = false;
}

void close(GFILE* g) {
  VexilorState* s = state(g);
  VexilClose(s->movie);
  utilfree(s->buffer);
  if (s->program != PLAT_INVALID_FILE) plat_file_close(s->program);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, reset, close};

bool accept(GFILE* g, VexilMovie* m, PlatFile program) {
  if (!m) return false;
  if (!gfile_size_ok(m->width, m->height) || m->frame_count == 0) {
    VexilClose(m);
    return false;
  }
  VexilorState* s = gfile_new_state<VexilorState>(GFILE_TYPE_VEXILOR);
  if (!s) {
    VexilClose(m);
    return false;
  }
  s->movie = m;
  s->program = program;
  gfile_accept(g, {GFILE_TYPE_VEXILOR, "Vexilor", static_cast<int32_t>(m->width), static_cast<int32_t>(m->height), 8,
                   gfile_rate_from_period(m->frame_period, true), m->frame_count},
               &kOps, s);
  g->has_sound = 0;
  for (int k = 0; k < 7; ++k) {
    g->track_format[k] = m->track_format[k];
    if (m->track_format[k]) g->has_sound = 1;
  }
  return true;
}

}  // namespace

bool gfile_open_vexilor(GFILE* g, const char* name) { return accept(g, VexilOpen(name, 0, 0xFFFFFFFFu), PLAT_INVALID_FILE); }

bool gfile_open_vexilor_handle(GFILE* g, intptr_t file) {
  VexilMovie* m = VexilOpen(reinterpret_cast<const void*>(file), VEXIL_FROM_HANDLE, 0xFFFFFFFFu);
  return accept(g, m, static_cast<PlatFile>(file));
}
