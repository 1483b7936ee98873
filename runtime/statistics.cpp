// Frame timing statistics and VexilGetStatistics.
#include "runtime/statistics.h"

#include <cstring>

#include "display/timer.h"
#include "runtime/movie.h"

namespace {
// Saturates at the largest 32-bit value instead of wrapping.
uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }
}  // namespace

void stats_open_frame(VexilMovie* m) {
  m->frame_timing = 1;
  m->rect_seen = 0;
}

void stats_first_rect(VexilMovie* m) {
  if (!m->frame_timing || m->rect_seen) return;
  const uint32_t now = ZLTTimerRead();
  // Unsigned subtraction keeps the span right across a wrap of the 32-bit timer.
  m->video_time += now - m->sound_end_time;
  m->sound_end_time = now;
  m->first_rect_time = now;
  m->rect_seen = 1;
}

void stats_close_frame(VexilMovie* m) {
  if (!m->frame_timing) return;
  const uint32_t now = ZLTTimerRead();
  const uint32_t t = now - m->frame_start_time;
  const uint32_t frame = m->current_frame + 1;
  // An empty place (frame number 0) takes any frame, also one measured at 0 ms.
  if (t > m->slowest_time || m->slowest_frame == 0) {
    // A frame closed again (statistics taken mid-frame) only raises its own time and does not push
    // itself into second place.
    if (m->slowest_frame != frame) {
      m->second_time = m->slowest_time;
      m->second_frame = m->slowest_frame;
    }
    m->slowest_time = t;
    m->slowest_frame = frame;
  } else if ((t > m->second_time || m->second_frame == 0) && m->slowest_frame != frame) {
    m->second_time = t;
    m->second_frame = frame;
  }
  // Moving the mark to now makes a repeated close add only the time since this one.
  if (m->rect_seen) {
    m->blit_time += now - m->first_rect_time;
    m->first_rect_time = now;
  } else {
    m->video_time += now - m->sound_end_time;
    m->sound_end_time = now;
  }
}

void VexilGetStatistics(VexilMovie* movie, VexilStatistics* stats) {
  if (!movie || !stats) return;
  // Brings blit_time and video_time up to now before they are copied.
  stats_close_frame(movie);
  const VexilMovie* m = movie;
  memset(stats, 0, sizeof *stats);
  const uint32_t now = ZLTTimerRead();
  stats->total_time = m->playing ? now - m->play_start : 0;
  stats->period_units = m->period_units;
  stats->open_time = m->open_time;
  stats->frames_decoded = m->frames_decoded;
  stats->frames_skipped = m->frames_skipped;
  stats->sound_restarts = m->sound_restarts;
  stats->blit_time = m->blit_time;
  // Reading done while opening is left out.
  stats->read_time = m->read_time - m->open_read_time;
  stats->video_time = m->video_time;
  stats->sound_time = m->sound_time;
  stats->readahead_time = m->readahead_time;
  const uint64_t bytes = m->read_bytes + m->readahead_bytes;
  const uint64_t ms = static_cast<uint64_t>(m->read_time) + m->readahead_time;
  // Bytes per second over all timed reads, e.g. 3 000 000 bytes in 1500 ms gives 2 000 000; 0 when
  // no read time was measured.
  stats->device_speed = ms ? clamp32(bytes * 1000 / ms) : 0;
  // 1000 stands for "not measured": decided by the frames decoded, since a frame may take 0 ms.
  stats->slowest_time = m->frames_decoded && m->slowest_frame ? m->slowest_time : 1000;
  // A second place needs at least two decoded frames.
  stats->second_time = m->frames_decoded > 1 && m->second_frame ? m->second_time : 1000;
  stats->slowest_frame = m->slowest_frame;
  stats->second_frame = m->second_frame;
  stats->average_frame = m->average_frame;
  stats->memory_peak = m->memory_peak;
  // 0 when no read-ahead ring was allocated.
  stats->ring_size = m->ahead_base ? m->ahead_size : 0;
  stats->ring_peak = m->ahead_peak;
}
