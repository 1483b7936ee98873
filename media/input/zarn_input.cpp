// Zarn movies as a graphics input: 32-bit frames (alpha in the top byte when the movie has it) copied
// from the decoder, which reaches the first selected frame by decoding and skipping.
#include <cstring>

#include "media/deliver/guarded_sites.h"
#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "platform/platform.h"
#include "util/utilmalloc.h"
#include "zarn/zarn.h"

namespace {

struct ZarnState : GFileReaderState {
  ZarnMovie* movie;
  uint8_t* buffer;      // width × 4 bytes per row, height rows
  uint32_t position;    // frames decoded and passed since the first frame
  bool full_copy;       // the next copy asks for the whole picture
  PlatFile program;     // the program file the movie was opened from (ours to close), or invalid
};

ZarnState* state(GFILE* g) { return static_cast<ZarnState*>(g->reader); }

bool read_frame(GFILE* g, bool*) {
  ZarnState* s = state(g);
  ZarnMovie* m = s->movie;
  const int64_t pitch = int64_t{g->source_width} * 4;
  if (!s->buffer) {
    s->buffer = gfile_frame_buffer(g, static_cast<uint64_t>(pitch) * static_cast<uint64_t>(g->source_height));
    if (!s->buffer) {
      gfile_blank_picture(g);
      return true;
    }
  }
  if (!g->started) {
    while (s->position < g->first_selected) {
      gfile_guarded(g, GFILE_SITE_ZARN_SKIP, [m] { ZarnDecodeFrame(m); });
      ZarnAdvance(m);
      ++s->position;
      s->full_copy = true;
    }
  }
  uint8_t* dest = s->buffer;
  const int32_t height = g->source_height;
  const bool full = s->full_copy;
  gfile_guarded(g, GFILE_SITE_ZARN_READ, [m, dest, pitch, height, full] {
    if (ZarnDecodeFrame(m)) ZarnCopyFrame(m, dest, static_cast<int32_t>(pitch), height, full);
  });
  s->full_copy = false;
  ZarnAdvance(m);
  ++s->position;
  g->bytes_read = g->total_frames ? static_cast<uint32_t>(g->file_size / g->total_frames) : 0;
  g->picture = s->buffer;
  g->picture_pitch = pitch;
  g->picture_width = g->source_width;
  g->picture_height = g->source_height;
  g->bits = 32;
  return true;
}

void reset(GFILE* g) {
  ZarnState* s = state(g);
  ZarnGotoFirstFrame(s->movie);
  s->position = 0;
  s->full_copy = true;
}

void close(GFILE* g) {
  ZarnState* s = state(g);
  ZarnClose(s->movie);
  if (s->program != PLAT_INVALID_FILE) plat_file_close(s->program);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, reset, close};

bool accept(GFILE* g, ZarnMovie* m, PlatFile program) {
  if (!m) return false;
  ZarnInfo info;
  ZarnGetInfo(m, &info);
  ZarnState* s = nullptr;
  if (gfile_size_ok(info.width, info.height) && info.frame_count > 0 && info.track_count <= ZARN_MAX_TRACKS) {
    s = gfile_new_state<ZarnState>(GFILE_TYPE_ZARN);
  }
  if (!s) {
    ZarnClose(m);
    return false;
  }
  s->movie = m;
  s->full_copy = true;
  s->program = program;
  gfile_accept(g, {GFILE_TYPE_ZARN, "Zarn", info.width, info.height, 32, gfile_rate(info.rate_num, info.rate_den),
                   info.frame_count},
               &kOps, s);
  g->has_sound = info.track_count > 0;
  g->has_alpha = info.has_alpha != 0;
  for (uint32_t k = 0; k < info.track_count && k < 7; ++k) g->track_format[k] = info.track_ids[k];
  return true;
}

}  // namespace

bool gfile_open_zarn(GFILE* g, const char* name) { return accept(g, ZarnOpen(name), PLAT_INVALID_FILE); }

bool gfile_open_zarn_handle(GFILE* g, intptr_t file) {
  return accept(g, ZarnOpenFromHandle(static_cast<PlatFile>(file)), static_cast<PlatFile>(file));
}
