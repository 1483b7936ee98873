// VexilDecodeFrame: sound placement, the lateness test and the video decoding of the current frame.
#include "display/timer.h"
#include "runtime/movie.h"
#include "runtime/sound_seam.h"
#include "runtime/statistics.h"
#include "runtime/trees.h"

// The video decoder and the changed-rectangle iterator (runtime/blocks.h, runtime/changed_rects.h).
bool blocks_decode(VexilMovie* movie);
void changed_rects_arm(VexilMovie* movie);

uint32_t VexilDecodeFrame(VexilMovie* movie) {
  if (!movie || movie->read_failed) return 0;
  VexilMovie* m = movie;
  const uint32_t start = ZLTTimerRead();
  m->frame_start_time = start;
  if (!m->playing) {
    m->playing = 1;
    m->play_start = start;
  }
  if (m->palette_changed) m->palette_frame = static_cast<int32_t>(m->current_frame);
  ++m->frames_decoded;
  stats_open_frame(m);

  sound_place(m);
  const uint32_t placed = ZLTTimerRead();
  m->sound_time += placed - start;
  m->sound_end_time = placed;

  const bool late = sound_video_late(m);
  if (m->output) {
    if (late && !(m->runtime_flags & VEXIL_NO_SKIP)) {
      ++m->frames_skipped;
    } else {
      changed_rects_arm(m);
      trees_reset_recent(m->trees);
      blocks_decode(m);
    }
  }
  sound_service();
  return late ? 1 : 0;
}
