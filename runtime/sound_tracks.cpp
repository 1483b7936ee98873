// Sound tracks: opening them, placing each frame's chunks into their PCM rings, the sound-driven
// timing of the frames, pausing and resuming, rewinding at frame 0 and closing.
#include <cstring>

#include "platform/byteorder.h"
#include "runtime/differential.h"
#include "runtime/heap.h"
#include "runtime/movie.h"
#include "runtime/reading.h"
#include "runtime/sound_driver.h"
#include "runtime/sound_seam.h"
#include "runtime/sound_transform.h"
#include "runtime/vexil.h"

namespace {

// A ring larger than this comes from a damaged header (minutes of sound per frame); such a track is
// not opened rather than asking for gigabytes.
constexpr uint64_t kMaxRing = 32u << 20;

// The expected position is kept below 2^32 x 1024ths by moving whole 256 000-byte steps into its base,
// as many as it holds (a frame may carry more than one step); the open refuses tracks whose amounts
// could still pass 32 bits after that.
constexpr uint32_t kExpectRoll = 0xFA00000;
constexpr uint32_t kLateRoll = 0x2000000;

void* g_work = nullptr;  // the differential decoder's work area, shared by all movies

uint8_t silence_byte(const VexilTrack* t) { return t->is_16bit ? 0 : 0x80; }

uint32_t played(VexilTrack* t) { return vexil_sound_driver.played ? vexil_sound_driver.played(t) : 0; }

uint64_t round_up4(uint64_t v) { return (v + 3) & ~3ull; }

// Advances a ring position by n bytes, wrapping.
uint8_t* ring_advance(const VexilTrack* t, uint8_t* p, uint32_t n) {
  const uint32_t offset = static_cast<uint32_t>(p - t->ring_base);
  return t->ring_base + (offset + n) % t->pcm_size;
}

// Copies n bytes into the ring at p, wrapping; returns the position after them.
uint8_t* ring_copy(const VexilTrack* t, uint8_t* p, const uint8_t* src, uint32_t n) {
  while (n > 0) {
    const uint32_t room = static_cast<uint32_t>(t->ring_end - p);
    const uint32_t part = n < room ? n : room;
    memcpy(p, src, part);
    src += part;
    n -= part;
    p += part;
    if (p == t->ring_end) p = t->ring_base;
  }
  return p;
}

// Fills n bytes of the ring at p with silence, wrapping; returns the position after them.
uint8_t* ring_silence(const VexilTrack* t, uint8_t* p, uint32_t n) {
  while (n > 0) {
    const uint32_t room = static_cast<uint32_t>(t->ring_end - p);
    const uint32_t part = n < room ? n : room;
    memset(p, silence_byte(t), part);
    n -= part;
    p += part;
    if (p == t->ring_end) p = t->ring_base;
  }
  return p;
}

// The PCM bytes the current frame's chunk of track k decodes to: the stated size of a compressed
// chunk, the length less its length word for a raw one; 0 without a chunk. A stated size of all ones
// marks a chunk without sound, like 0. A size that ends inside a sample frame loses that partial frame,
// so that every later sample keeps its channel and byte position.
uint32_t chunk_bytes(const VexilMovie* m, int k) {
  const uint8_t* chunk = m->sound_chunk[k];
  if (!chunk) return 0;
  const uint32_t format = m->track_format[k];
  const uint32_t len = load_le32(chunk);
  uint32_t n = len - 4;
  if (format & VEXIL_TRACK_COMPRESSED) {
    if (len < 8) return 0;
    n = load_le32(chunk + 4);
    if (n == 0xFFFFFFFFu) return 0;
  }
  return vexil_track_whole_frames(format, n);
}

// Writes up to n bytes of the chunk's PCM into the track's ring at write_pos, never more than room
// bytes. Returns the bytes written; for a transform-coded track that may differ from n (whole blocks
// are written until n is reached). Coded data that runs past its chunk marks the frame's sound damaged.
uint32_t write_chunk(VexilMovie* m, int k, VexilTrack* t, uint32_t n, uint32_t room) {
  const uint8_t* chunk = m->sound_chunk[k];
  const uint32_t len = load_le32(chunk);
  if (!(m->track_format[k] & VEXIL_TRACK_COMPRESSED)) {
    ring_copy(t, t->write_pos, chunk + 4, n);
    return n;
  }
  const uint8_t* data = chunk + 8;
  bool damaged = false;
  if (t->transform) {
    uint8_t* p = t->write_pos;
    const uint32_t produced = sound_transform_run(t->transform, data, chunk + len, n, room, &damaged,
                                                  [&](const uint8_t* pcm, uint32_t bytes) { p = ring_copy(t, p, pcm, bytes); });
    if (damaged) m->frame_damage |= VEXIL_DAMAGE_SOUND;
    return produced;
  }
  uint32_t got = 0;
  if (g_work) got = decode_differential(data, len - 8, n, g_work, t->ring_base, t->ring_end, t->write_pos, &damaged);
  if (damaged) m->frame_damage |= VEXIL_DAMAGE_SOUND;
  // A stream that holds nothing or cannot be read still occupies its stated length: silence.
  if (got < n) ring_silence(t, ring_advance(t, t->write_pos, got), n - got);
  return n;
}

// Places track k's chunk of this frame (n bytes as stated).
void place_track(VexilMovie* m, int k, uint32_t n) {
  sound_service();
  VexilTrack* t = m->track[k];
  const uint32_t queued = vexil_track_queued(t);
  const uint32_t free_space = queued < t->pcm_size ? t->pcm_size - queued : 0;
  if (n > free_space) {
    n = free_space;
    ++t->overflows;
  }
  if (t->restart_seen) {
    t->restart_seen = 0;
    __atomic_store_n(&t->restart, 0u, __ATOMIC_SEQ_CST);
  }
  uint32_t pad = 0;
  if (__atomic_load_n(&t->restart, __ATOMIC_SEQ_CST)) {
    t->restart_seen = 1;
    if (n < t->start_amount && t->written_total != 0) {
      pad = t->start_amount - n;
      if (pad > free_space - n) pad = free_space - n;
      t->write_pos = ring_silence(t, t->write_pos, pad);
      ++t->pads;
      if (k == m->master_track) ++m->sound_restarts;
      t->expect_base += pad;
    }
  }
  if (n > 0 && m->sound_chunk[k]) n = write_chunk(m, k, t, n, free_space - pad);
  t->written_total += pad + n;
  t->write_pos = ring_advance(t, t->write_pos, n);
  vexil_track_queue_add(t, pad + n);
}

// The per-frame and timing amounts of a track of b bytes per second at period_units, or false when
// they do not fit the track's 32-bit fields (hostile rates and periods): the sound bytes per frame x
// 1024 plus half a second x 1024 (late_fx) plus the largest expected position left after a roll.
bool track_amounts(uint64_t b, uint64_t period_units, uint64_t* frame_fx) {
  const uint64_t per_units = b * period_units;  // below 2^26 x 2^32
  if (per_units > UINT64_MAX / 1024) return false;
  *frame_fx = per_units * 1024 / 100000;
  return *frame_fx + b * 512 + kExpectRoll <= 0xFFFFFFFFu;
}

// Sets up track k; returns the record, or null when the track is skipped.
VexilTrack* open_track(VexilMovie* m, int k, uint32_t header_units) {
  VexilTrack* t = static_cast<VexilTrack*>(heap_alloc(m, sizeof(VexilTrack)));
  if (!t) return nullptr;
  memset(t, 0, sizeof *t);
  // Releases what the setup made so far.
  const auto skip = [&]() -> VexilTrack* {
    sound_transform_destroy(m, t->transform);
    heap_free(m, t->ring_base);
    heap_free(m, t);
    return nullptr;
  };
  if (!vexil_sound_driver_installed()) VexilSelectWaveOut();
  const uint32_t format = m->track_format[k];
  if (!vexil_track_present(format) || !vexil_sound_driver_installed()) return skip();
  const uint32_t rate = format & VEXIL_TRACK_RATE_MASK;
  const uint64_t b = uint64_t(rate) * vexil_track_frame_bytes(format);
  const uint64_t units = m->period_units;
  uint64_t frame_fx = 0;
  if (!track_amounts(b, units, &frame_fx)) return skip();
  uint64_t ring = (frame_fx / 512 + b + 4095) & ~4095ull;
  if (ring < 8192) ring = 8192;
  if (ring > kMaxRing) return skip();
  // The play rate follows an overridden frame rate; one that rounds to 0 or passes 32 bits is hostile.
  uint64_t play_rate = rate;
  if (header_units != 0 && units != 0) play_rate = uint64_t(rate) * header_units / units;
  if (play_rate == 0 || play_rate > 0xFFFFFFFFu) return skip();
  t->bytes_per_second = static_cast<uint32_t>(b);
  if (format & VEXIL_TRACK_TRANSFORM) {
    t->transform = sound_transform_create(m, format);
    if (!t->transform) return skip();
  } else if (!sound_work_area(m)) {
    return skip();
  }
  t->frame_bytes_fx = static_cast<uint32_t>(frame_fx);
  t->late_fx = static_cast<uint32_t>(b * 512);
  t->pcm_size = static_cast<uint32_t>(ring);
  t->ring_base = static_cast<uint8_t*>(heap_alloc(m, ring));
  if (!t->ring_base) return skip();
  t->ring_end = t->ring_base + ring;
  t->write_pos = t->play_pos = t->ring_base;
  t->is_16bit = (format & VEXIL_TRACK_16BIT) != 0;
  t->is_stereo = (format & VEXIL_TRACK_STEREO) != 0;
  memset(t->ring_base, silence_byte(t), ring);
  t->play_rate = static_cast<uint32_t>(play_rate);
  if (!vexil_sound_driver.open(t, m->runtime_flags)) return skip();
  const uint64_t per_frames = b * units;  // below 2^58
  uint64_t start = m->frame_count != 0 && per_frames > UINT64_MAX / m->frame_count
                       ? UINT64_MAX
                       : round_up4(per_frames * m->frame_count / 100000);
  const uint64_t second = round_up4(b * units / 100000 + b);
  if (second < start) start = second;
  if (t->pcm_size < start) start = t->pcm_size;
  t->start_amount = static_cast<uint32_t>(start);
  return t;
}

}  // namespace

void* sound_work_area(VexilMovie* m) {
  if (!g_work) {
    g_work = heap_alloc(nullptr, VEXIL_DIFF_WORK_SIZE);
    if (g_work && m) heap_account(m, VEXIL_DIFF_WORK_SIZE);
  }
  return g_work;
}

void sound_open_tracks(VexilMovie* m, uint32_t open_flags, uint32_t header_units) {
  for (int k = 0; k < 7; ++k) {
    if (!(open_flags & (VEXIL_TRACK0 << k))) continue;
    VexilTrack* t = open_track(m, k, header_units);
    if (!t) continue;
    m->track[k] = t;
    if (m->master_track < 0) m->master_track = k;
    ++vexil_open_tracks;
    m->runtime_flags |= VEXIL_TRACK0 << k;
  }
}

void sound_service() {
  if (vexil_open_tracks > 0 && vexil_sound_driver.service) vexil_sound_driver.service();
}

void sound_place(VexilMovie* m) {
  if (m->master_track < 0 || m->sound_paused) return;
  if (m->period_units != 0) m->sound_waiting = 1;
  VexilTrack* master = m->track[m->master_track];
  master->expect_fx += master->frame_bytes_fx;
  master->late_fx += master->frame_bytes_fx;
  while (master->expect_fx > kExpectRoll && master->late_fx > kLateRoll) {
    master->expect_fx -= kExpectRoll;
    master->late_fx -= kExpectRoll;
    master->expect_base += 256000;
  }
  const uint32_t master_bytes = chunk_bytes(m, m->master_track);
  master->no_data = master_bytes == 0;
  if (!master->no_data) {
    for (int k = m->master_track; k < 7; ++k)
      if (m->track[k]) place_track(m, k, k == m->master_track ? master_bytes : chunk_bytes(m, k));
  }
  // Sound that fell short of the frames: the frames are timed from what was really written.
  if (uint64_t(master->expect_base) + master->expect_fx / 1024 > master->written_total) {
    master->late_fx -= master->expect_fx;
    master->expect_fx = 0;
    master->expect_base = master->written_total;
  }
}

bool sound_video_late(VexilMovie* m) {
  if (m->period_units == 0 || m->master_track < 0 || m->sound_paused) return false;
  VexilTrack* t = m->track[m->master_track];
  if (t->no_data) return false;
  if (played(t) < uint64_t(t->expect_base) + t->late_fx / 1024) return false;
  m->sound_waiting = 0;
  return true;
}

uint32_t sound_should_wait(VexilMovie* m) {
  if (!m->sound_waiting || m->sound_paused) return 0;
  VexilTrack* t = m->track[m->master_track];
  if (uint64_t(played(t)) + 8 < uint64_t(t->expect_base) + t->expect_fx / 1024) {
    read_ahead(m);
    return 1;
  }
  m->sound_waiting = 0;
  return 0;
}

void sound_rewind_tracks(VexilMovie* m) {
  if (m->master_track < 0 || m->track[m->master_track]->written_total == 0) return;
  for (VexilTrack* t : m->track) {
    if (!t) continue;
    if (vexil_sound_driver.rewind) vexil_sound_driver.rewind(t);
    t->play_pos = t->write_pos;
    __atomic_store_n(&t->queued, 0u, __ATOMIC_SEQ_CST);
    t->written_total = 0;
    t->expect_fx = 0;
    t->expect_base = 0;
    t->late_fx = t->bytes_per_second * 512;
  }
}

void sound_close_track(VexilMovie* m, VexilTrack* t) {
  if (vexil_sound_driver.close) vexil_sound_driver.close(t);
  sound_transform_destroy(m, t->transform);
  t->transform = nullptr;
}

void sound_release_chunk_decoders(VexilMovie* m) {
  for (void*& d : m->sound_decoders) {
    sound_transform_destroy(m, d);
    d = nullptr;
  }
}

void sound_release_work_area_if_idle() {
  if (vexil_open_tracks != 0 || !g_work) return;
  heap_free(nullptr, g_work);
  g_work = nullptr;
}

int32_t VexilSetSoundRunning(VexilMovie* movie, int32_t running) {
  if (!movie || movie->master_track < 0) return 1;
  VexilMovie* m = movie;
  if (running == 0) {
    if (m->sound_paused) return 1;
    m->sound_paused = 1;
    m->pause_frame = m->current_frame;
    for (VexilTrack* t : m->track) {
      if (!t) continue;
      if (vexil_sound_driver.pause) vexil_sound_driver.pause(t);
      t->play_pos = t->write_pos;
      t->written_total -= vexil_track_queued(t);
      __atomic_store_n(&t->queued, 0u, __ATOMIC_SEQ_CST);
    }
    return 1;
  }
  if (!m->sound_paused) return 1;
  for (VexilTrack* t : m->track) {
    if (!t) continue;
    const uint32_t position = played(t);
    if (m->current_frame != 0) {
      const uint32_t offset = static_cast<uint32_t>(t->write_pos - t->ring_base);
      const uint32_t back = t->start_amount;
      t->play_pos = t->ring_base + (offset + t->pcm_size - back % t->pcm_size) % t->pcm_size;
      // Resuming on the very frame of the pause replays the sound still queued then; otherwise that
      // sound belongs to frames already passed and the cushion is silence.
      if (!(m->current_frame == m->pause_frame && running > 0)) ring_silence(t, t->play_pos, back);
      const uint32_t old = vexil_track_queued(t);
      __atomic_store_n(&t->queued, back, __ATOMIC_SEQ_CST);
      t->written_total += back - old;
      t->expect_base = position;
      t->late_fx -= t->expect_fx;
      t->expect_fx = 0;
    } else {
      t->late_fx -= t->expect_fx;
      t->expect_fx = 0;
      t->expect_base = 0;
      m->sound_waiting = 0;
    }
    if (vexil_sound_driver.resume && !vexil_sound_driver.resume(t)) return 0;
    sound_service();
    __atomic_store_n(&t->restart, 0u, __ATOMIC_SEQ_CST);
  }
  m->sound_paused = 0;
  return 1;
}
