// DirectShow movies as a graphics input: the first video stream through the DirectShow video reader,
// each frame taken as a packed bitmap under the crash guard.
#include <cstring>

#include "media/deliver/guarded_sites.h"
#include "media/dshow/dshow.h"
#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "media/vfw/dib_take.h"
#include "util/utilmalloc.h"

namespace {

struct DsState : GFileReaderState {
  DsVideoReader* reader;
  bool positioned;  // the reader was set to the first selected frame
  DibScratch scratch;
};

DsState* state(GFILE* g) { return static_cast<DsState*>(g->reader); }

bool read_frame(GFILE* g, bool* palette_changed) {
  DsState* s = state(g);
  if (!s->positioned) {
    ds_video_set_frame(s->reader, g->first_selected);
    s->positioned = true;
  }
  bool taken = false;
  const bool ran = gfile_guarded(g, GFILE_SITE_DIRECTSHOW_READ, [g, s, &taken, palette_changed] {
    ds_video_next(s->reader);
    taken = s->reader->packed && gfile_take_dib(g, s->reader->packed, s->reader->packed_size, &s->scratch, palette_changed);
  });
  if (!ran || !taken) {
    gfile_blank_picture(g);
    return true;
  }
  g->bytes_read = s->reader->frame_bytes;
  return true;
}

void reset(GFILE* g) { state(g)->positioned = false; }

void close(GFILE* g) {
  DsState* s = state(g);
  guard_run([s] { ds_video_close(s->reader); });
  gfile_free_dib_scratch(&s->scratch);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, reset, close};

}  // namespace

bool gfile_open_directshow(GFILE* g, const char* name) {
  DsVideoReader* r = nullptr;
  guard_run([&r, name] { r = ds_video_open(name); });
  if (!r) return false;
  DsState* s = static_cast<DsState*>(utilmalloc(sizeof(DsState)));
  if (!s) {
    ds_video_close(r);
    return false;
  }
  std::memset(s, 0, sizeof *s);
  s->type = GFILE_TYPE_DIRECTSHOW;
  s->reader = r;
  // The first frame tells the depth the delivery gets; the first read goes back to the selection.
  bool taken = false, changed = false;
  guard_run([&] { taken = ds_video_next(r) && r->packed && gfile_take_dib(g, r->packed, r->packed_size, &s->scratch, &changed); });
  if (!taken) {
    g->reader = s;
    close(g);
    g->reader = nullptr;
    g->picture = nullptr;
    return false;
  }
  g->type = GFILE_TYPE_DIRECTSHOW;
  gfile_copy_name(g->display_name, "DirectShow");
  g->source_width = r->width;
  g->source_height = r->height;
  g->detected_bits = g->bits;
  g->picture = nullptr;
  const GFileRate rate = gfile_rate(r->rate_numerator, r->rate_denominator);
  g->file_num = rate.num;
  g->file_den = rate.den;
  g->total_frames = r->frame_count;
  g->has_sound = r->has_sound;
  g->has_alpha = r->has_alpha;
  g->ops = &kOps;
  g->reader = s;
  return true;
}
