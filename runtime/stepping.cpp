// Frame stepping: preparing frames, looping, VexilAdvanceFrame and the due-time test VexilShouldWait.
#include "runtime/stepping.h"

#include <cstring>

#include "display/timer.h"
#include "runtime/movie.h"
#include "runtime/palette.h"
#include "runtime/reading.h"
#include "runtime/sound_seam.h"
#include "runtime/statistics.h"

namespace {

uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Whether the movie loops through a ring frame. A movie whose only table entry is the ring frame plays
// that entry as its frame 0, like a one-frame movie without a ring frame.
bool has_ring_frame(const VexilMovie* m) {
  return (m->flags & VEXIL_HEADER_RING_FRAME) && m->frame_count > 0;
}

// Frames played before looping: frame_count, plus the ring frame when there is one.
uint32_t loop_length(const VexilMovie* m) {
  return has_ring_frame(m) ? m->frame_count : movie_table_entries(m);
}

// Finds the palette chunk, the sound chunks and the video data of the current frame from its type byte
// and the chunk lengths. A chunk that does not fit its frame ends the walk: later chunks are absent and
// the video data is empty. Returns the palette chunk's length (0 when there is none).
uint32_t find_chunks(VexilMovie* m) {
  for (uint8_t*& p : m->sound_chunk) p = nullptr;
  const uint8_t type = m->read_failed ? 0 : m->frame_types[m->current_frame];
  const uint32_t bytes = m->read_failed ? 0 : m->frame_bytes;
  uint32_t at = 0;
  uint32_t palette_len = 0;
  bool damaged = false;
  if (type & 1) {
    const uint32_t len = bytes > 0 ? 4u * m->frame_start[0] : 0;
    if (len == 0 || len > bytes) {
      damaged = true;
    } else {
      palette_len = len;
      at = len;
    }
  }
  for (int k = 0; k < 7 && !damaged; ++k) {
    if (!(type & (2u << k))) continue;
    if (bytes - at < 4) {
      damaged = true;
      break;
    }
    const uint32_t len = get_u32(m->frame_start + at);
    if (len < 4 || len > bytes - at) {
      damaged = true;
      break;
    }
    m->sound_chunk[k] = m->frame_start + at;
    at += len;
  }
  if (damaged) at = bytes;
  m->video_data = m->frame_start + at;
  m->video_offset = at;
  return palette_len;
}

}  // namespace

bool movie_preloaded(const VexilMovie* m) { return m->file == PLAT_INVALID_FILE; }

void seek_frame(VexilMovie* m) {
  if (m->current_frame == 0) {
    memset(m->palette, 0, 768);
    sound_rewind_tracks(m);
  }
  uint64_t offset = 0;
  for (uint32_t i = 0; i < m->current_frame; ++i) offset += movie_frame_size(m, i);
  if (movie_preloaded(m)) {
    m->frame_data = m->io_buffer + offset;
    return;
  }
  read_reposition(m, m->data_start + offset);
  m->frame_data = m->io_buffer;
  if (!m->read_failed) read_data(m, m->io_buffer, movie_frame_size(m, m->current_frame));
}

void prepare_frame(VexilMovie* m) {
  m->frame_due = 0;
  const uint32_t n = loop_length(m);
  if (m->current_frame >= n) {
    if (!has_ring_frame(m)) {
      m->current_frame = 0;
      seek_frame(m);
    } else if (m->current_frame == m->frame_count) {
      if (!movie_preloaded(m)) {
        m->frame_data = m->io_buffer;
        read_data(m, m->io_buffer, movie_frame_size(m, m->current_frame));
      }
    } else {
      m->current_frame = 1;
      seek_frame(m);
    }
  }
  m->frame_start = m->frame_data;
  m->frame_bytes = movie_frame_size(m, m->current_frame);
  const uint32_t palette_len = find_chunks(m);
  m->palette_changed = 0;
  if (palette_len) {
    uint8_t snapshot[768];
    const bool changed = palette_apply_chunk(m->palette, snapshot, m->frame_start, palette_len, m->palette_frame,
                                             static_cast<int32_t>(m->current_frame));
    if (changed) {
      m->palette_changed = 1;
      m->remap_pending = 1;
    }
  }
}

void VexilAdvanceFrame(VexilMovie* movie) {
  if (!movie) return;
  if (movie->read_failed) {
    ++movie->current_frame;
    return;
  }
  sound_service();
  stats_close_frame(movie);
  movie->frame_data += movie_frame_size(movie, movie->current_frame);
  ++movie->current_frame;
  if (movie->current_frame < movie->frame_count && !movie_preloaded(movie)) {
    movie->frame_data = movie->io_buffer;
    read_data(movie, movie->io_buffer, movie_frame_size(movie, movie->current_frame));
  }
  prepare_frame(movie);
  sound_service();
}

void VexilRewind(VexilMovie* movie) {
  if (!movie || movie->read_failed || movie->current_frame == 0) return;
  movie->current_frame = 0;
  seek_frame(movie);
  prepare_frame(movie);
}

uint32_t VexilShouldWait(VexilMovie* movie) {
  if (!movie || movie->read_failed) return 0;
  sound_service();
  if (movie->master_track >= 0) return sound_should_wait(movie);
  if (movie->frame_due) return 0;
  const int64_t period = movie->period_units;
  const int64_t now = static_cast<int64_t>(ZLTTimerRead()) * 100;
  if (movie->next_due == -1) {
    movie->next_due = now + period;
    read_ahead(movie);
    return 1;
  }
  if (now < movie->next_due) {
    read_ahead(movie);
    return 1;
  }
  movie->next_due += period;
  // A stall of more than a period drops the backlog instead of rushing the frames after it.
  if (now - movie->next_due > period) movie->next_due = now + period;
  if (period != 0) movie->frame_due = 1;
  return 0;
}
