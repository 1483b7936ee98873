// Flics as a graphics input through the flic reader: 8-bit frames of the reader's stride × padded
// height, stepped through from frame 0 to the first selected one, with the palette copied when a frame
// changes it. A damaged frame (the reader's damaged flag) is delivered as decoded, with a warning.
#include <cstring>

#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "util/flic_read.h"
#include "util/utilmalloc.h"

namespace {

struct FlicState : GFileReaderState {
  ZLTFLIC* flic;
  uint8_t* frame;  // stride × padded height, made on the first read
  bool palette_taken;
};

FlicState* state(GFILE* g) { return static_cast<FlicState*>(g->reader); }

void take_palette(GFILE* g, FlicState* s, bool* palette_changed) {
  if (std::memcmp(g->source_palette, s->flic->palette, 768) != 0 || !s->palette_taken) *palette_changed = true;
  std::memcpy(g->source_palette, s->flic->palette, 768);
  s->palette_taken = true;
}

bool read_frame(GFILE* g, bool* palette_changed) {
  FlicState* s = state(g);
  ZLTFLIC* f = s->flic;
  if (!s->frame) {
    s->frame = gfile_frame_buffer(g, uint64_t{f->stride} * f->padded_height);
    if (!s->frame) {
      gfile_blank_picture(g);
      return true;
    }
  }
  if (!g->started) {
    for (bool first = true; f->frames_decoded < g->first_selected; first = false) {
      if (gfile_say_skipping(g, f->frames_decoded, first)) return false;
      const uint32_t before = f->frames_decoded;
      ZLTFlicGetNext(f, s->frame);
      if (f->damaged) gfile_say_damaged(g, before + 1);
      if (f->frames_decoded <= before) break;  // a damaged file ended its pass
    }
  }
  const uint32_t before = f->frames_decoded < f->frame_count ? f->frames_decoded : 0;
  const uint8_t result = ZLTFlicGetNext(f, s->frame);
  if (f->damaged) gfile_say_damaged(g, before + 1);
  if ((result & 2) || !s->palette_taken) take_palette(g, s, palette_changed);
  g->bytes_read = f->frame_data_size;
  g->picture = s->frame;
  g->picture_pitch = f->stride;
  g->picture_width = static_cast<int32_t>(f->stride);
  g->picture_height = static_cast<int32_t>(f->padded_height);
  g->bits = 8;
  return true;
}

void reset(GFILE* g) {
  FlicState* s = state(g);
  if (s->frame) ZLTFlicGoto(s->flic, 0, s->frame);
  s->palette_taken = false;
}

void close(GFILE* g) {
  FlicState* s = state(g);
  ZLTFlicClose(s->flic);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, reset, close};

}  // namespace

bool gfile_open_flic(GFILE* g, const char* name) {
  ZLTFLIC* f = ZLTFlicOpen(name);
  if (!f) return false;
  FlicState* s = nullptr;
  if (f->frame_count > 0 && gfile_size_ok(f->stride, f->padded_height)) {
    s = gfile_new_state<FlicState>(GFILE_TYPE_FLIC);
  }
  if (!s) {
    ZLTFlicClose(f);
    return false;
  }
  s->flic = f;
  gfile_accept(g, {GFILE_TYPE_FLIC, "Flic", static_cast<int32_t>(f->stride), static_cast<int32_t>(f->padded_height), 8,
                   gfile_rate_from_period(f->frame_rate, true), f->frame_count},
               &kOps, s);
  return true;
}
