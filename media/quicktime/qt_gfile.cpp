// QuickTime movies as a graphics input: 32-bit frames of the first visual track through QTFILE, each
// rendered under the crash guard.

#include "media/deliver/guarded_sites.h"
#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "media/quicktime/quicktime.h"
#include "util/utilmalloc.h"

namespace {

struct QtState : GFileReaderState {
  QTFILE* movie;
  bool positioned;  // QTFileGoto to the first selected frame was done
};

QtState* state(GFILE* g) { return static_cast<QtState*>(g->reader); }

bool read_frame(GFILE* g, bool*) {
  QtState* s = state(g);
  QTFILE* q = s->movie;
  if (!s->positioned) {
    QTFileGoto(q, static_cast<int32_t>(g->first_selected));
    s->positioned = true;
  }
  if (!gfile_guarded(g, GFILE_SITE_QUICKTIME_READ, [q] { QTFileGet(q); })) {
    gfile_blank_picture(g);
    return true;
  }
  g->picture = q->pixels;
  g->picture_pitch = q->pitch;
  g->picture_width = q->width;
  g->picture_height = q->height;
  g->bits = 32;
  g->bytes_read = q->frame_bytes;
  return true;
}

void reset(GFILE* g) { state(g)->positioned = false; }

void close(GFILE* g) {
  QtState* s = state(g);
  guard_run([s] { QTFileClose(s->movie); });
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, reset, close};

}  // namespace

bool gfile_open_quicktime(GFILE* g, const char* name) {
  QTFILE* q = nullptr;
  // The caller's timing rate stands in when the frame count must come from the duration.
  guard_run([&] { q = QTFileOpen(name, g->rate_args[0], g->rate_args[1], g->callback); });
  if (!q) return false;
  QtState* s = gfile_new_state<QtState>(GFILE_TYPE_QUICKTIME);
  if (!s) {
    QTFileClose(q);
    return false;
  }
  s->movie = q;
  gfile_accept(g, {GFILE_TYPE_QUICKTIME, "QuickTime", q->width, q->height, 32,
                   gfile_rate(q->rate_numerator, q->rate_denominator), q->frame_count},
               &kOps, s);
  g->has_sound = q->has_sound;
  g->has_alpha = q->has_alpha;
  return true;
}
