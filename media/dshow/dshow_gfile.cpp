// DirectShow movies as a graphics input: the first video stream through the DirectShow video reader,
// each frame taken as a packed bitmap under the crash guard.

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
  DsState* s = gfile_new_state<DsState>(GFILE_TYPE_DIRECTSHOW);
  if (!s) {
    ds_video_close(r);
    return false;
  }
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
  gfile_accept(g, {GFILE_TYPE_DIRECTSHOW, "DirectShow", r->width, r->height, g->bits,
                   gfile_rate(r->rate_numerator, r->rate_denominator), r->frame_count},
               &kOps, s);
  g->picture = nullptr;
  g->has_sound = r->has_sound;
  g->has_alpha = r->has_alpha;
  return true;
}
