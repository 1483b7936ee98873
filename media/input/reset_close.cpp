// GFileReset and GFileClose.
#include <cstring>

#include "media/deliver/filter_chain.h"
#include "media/guard/guard.h"
#include "media/input/readers.h"
#include "util/utilmalloc.h"

// Returns 0 for a null handle, else first_index restored from first_index_open.
extern "C" int32_t VEXIL_API GFileReset(GFILE* g) {
  if (!g) return 0;
  g->frames_read = g->out_done = 0;
  g->at_end = g->started = g->source_at_end = 0;
  g->palette_countdown = 0;
  g->palette_started = 0;
  g->palette_preread = 0;
  g->cancelled = 0;
  std::memset(g->palette, 0, sizeof g->palette);
  std::memset(g->source_palette, 0, sizeof g->source_palette);
  if (g->output) std::memset(g->output, 0, static_cast<size_t>(g->output_pitch) * static_cast<size_t>(g->canvas_height));
  g->picture = nullptr;
  // Counters, palettes and canvas are cleared before the reader rewinds its source; the raw
  // reader, say, goes back to offset 20.
  if (g->ops && g->ops->reset) g->ops->reset(g);
  // The palette source is a handle of its own, closed whole; clearing the pointer keeps a later
  // close from freeing it twice.
  GFileClose(g->palette_source);
  g->palette_source = nullptr;
  g->first_index = g->first_index_open;
  g->shift_toggle = 0;
  return g->first_index;
}

extern "C" void VEXIL_API GFileClose(GFILE* g) {
  if (!g) return;
  // A damaged reader must not take the caller down at close: whatever faults is left behind.
  guard_run([g] {
    gfile_close_reader(g);
    GFileClose(g->palette_source);
    gfile_filter_release(g);
    utilfree(g->output);
    utilfree(g->remap);
    utilfree(g->colour_cache);
    utilfree(g->blank);
    utilfree(g->frame_buffer);
  });
  // Runs even when the guarded release stops partway.
  std::memset(g, 0, sizeof *g);
  utilfree(g);
}
