// VexilDecodeFrame: sound placement, the lateness test and the video decoding of the current frame.
#include "display/timer.h"
#include "runtime/blocks.h"
#include "runtime/changed_rects.h"
#include "runtime/movie.h"
#include "runtime/sound_seam.h"
#include "runtime/statistics.h"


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
      blocks_decode(m);  // resets the trees' recent values itself
      changed_rects_arm(m);
    }
  }
  sound_service();
  return late ? 1 : 0;
}
