// What the sound drivers share: device buffer size, silence, ring hand-over and the driver-owned words.
#include "display/sound_common.h"

#include <algorithm>
#include <cstring>

#include "runtime/movie.h"
#include "runtime/sound_driver.h"

// Adding 4095 before masking makes any quotient of at least 1 give a nonzero size: 88200 bytes per
// second with divisor 2 gives 44100 + 4095 = 48195, masked to 45056, while a quotient of 0 gives
// 0. The 64-bit sum and the clamp keep a quotient near 2^32 from wrapping.
uint32_t sound_device_buffer_size(uint32_t bytes_per_second, uint32_t divisor) {
  uint64_t v = static_cast<uint64_t>(bytes_per_second / divisor) + 4095;
  return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu) & ~static_cast<uint64_t>(4095));
}

bool sound_rate_playable(const VexilTrack* t) { return t->play_rate >= 1 && t->play_rate <= SOUND_MAX_RATE; }

uint8_t sound_silence_byte(const VexilTrack* t) { return t->is_16bit ? 0 : 0x80; }

void sound_take_from_ring(VexilTrack* t, uint8_t* out, uint32_t n) {
  uint32_t left = n;
  while (left) {
    // A play_pos outside the ring is reset to ring_base, so copying always starts inside the ring.
    if (t->play_pos >= t->ring_end || t->play_pos < t->ring_base) t->play_pos = t->ring_base;
    // Each chunk stops at ring_end, so a wrap splits the copy: 100 bytes with 30 left before
    // ring_end copy 30, then 70 from ring_base.
    uint32_t chunk = std::min<uint32_t>(left, static_cast<uint32_t>(t->ring_end - t->play_pos));
    std::memcpy(out, t->play_pos, chunk);
    out += chunk;
    t->play_pos += chunk;
    left -= chunk;
    if (t->play_pos == t->ring_end) t->play_pos = t->ring_base;
  }
  // The queue is reduced once, by the whole n, after all chunks are copied.
  vexil_track_queue_take(t, n);
}

// ---- Group timing ----

void sound_group_add(SoundGroupTiming* g, uint32_t now, uint32_t n, uint32_t bytes_per_second) {
  // 0 marks "no group", so a group starting at clock 0 is taken to start at 1.
  uint32_t start = now ? now : 1;
  if (g->start == 0) {
    g->start = start;
    g->bytes = n;
  } else if (static_cast<int32_t>(now - g->duration - g->start) > 0) {
    g->heard += g->bytes;  // the earlier group has finished
    g->start = start;
    g->bytes = n;
  } else {
    // The device still plays this group, so the new bytes lengthen it.
    g->bytes += n;
  }
  // 4410 bytes at 44100 bytes per second give 100 ms; a byte rate of 0 gives duration 0, so the
  // group counts as finished at once.
  g->duration = bytes_per_second
                    ? static_cast<uint32_t>(static_cast<uint64_t>(g->bytes) * 1000 / bytes_per_second)
                    : 0;
}

uint32_t sound_group_played(const SoundGroupTiming* g, uint32_t now) {
  if (g->start == 0) return 0;
  int32_t elapsed = static_cast<int32_t>(now - g->start);
  // A clock reading earlier than start counts as no time elapsed.
  if (elapsed < 0) elapsed = 0;
  uint32_t e = static_cast<uint32_t>(elapsed);
  // Linear share: 4410 bytes over 100 ms, 50 ms in, gives 2205; with duration 0 the comparison
  // fails, so there is no division by zero.
  uint32_t part = e < g->duration
                      ? static_cast<uint32_t>(static_cast<uint64_t>(g->bytes) * e / g->duration)
                      : g->bytes;
  return g->heard + part;
}

// ---- Driver-owned words ----

uint32_t sound_slot(const VexilTrack* t, int slot) { return static_cast<uint32_t>(t->driver_scratch[slot]); }
void sound_set_slot(VexilTrack* t, int slot, uint32_t v) { t->driver_scratch[slot] = v; }
SoundGroupTiming sound_group_load(const VexilTrack* t, const SoundGroupSlots& slots) {
  return {sound_slot(t, slots.heard), sound_slot(t, slots.start), sound_slot(t, slots.duration),
          sound_slot(t, slots.bytes)};
}
void sound_group_store(VexilTrack* t, const SoundGroupSlots& slots, const SoundGroupTiming& g) {
  sound_set_slot(t, slots.heard, g.heard);
  sound_set_slot(t, slots.start, g.start);
  sound_set_slot(t, slots.duration, g.duration);
  sound_set_slot(t, slots.bytes, g.bytes);
}
void* sound_slot_ptr(const VexilTrack* t, int slot) { return reinterpret_cast<void*>(t->driver_scratch[slot]); }
void sound_set_slot_ptr(VexilTrack* t, int slot, void* p) {
  t->driver_scratch[slot] = reinterpret_cast<uintptr_t>(p);
}
uint32_t sound_buffer_size_of(const VexilTrack* t) { return static_cast<uint32_t>(t->driver_words[1]); }

void sound_track_begin(VexilTrack* t, uint32_t buffer_size) {
  t->driver_words[0] = 0;
  t->driver_words[1] = buffer_size;
  // Zeroed scratch means no group, no buffer pointer and zero counters for a reopened track.
  std::memset(t->driver_scratch, 0, sizeof(t->driver_scratch));
}

VexilTrack* sound_next(const VexilTrack* t) { return reinterpret_cast<VexilTrack*>(t->driver_word); }

void sound_push(VexilTrack** head, VexilTrack* t) {
  t->driver_word = reinterpret_cast<uintptr_t>(*head);
  *head = t;
}

void sound_unlink(VexilTrack** head, VexilTrack* t) {
  // Walking the link pointers removes the head and inner tracks alike; a track not in the list is
  // left untouched.
  for (VexilTrack** p = head; *p; p = reinterpret_cast<VexilTrack**>(&(*p)->driver_word)) {
    if (*p == t) {
      *p = sound_next(t);
      t->driver_word = 0;
      return;
    }
  }
}

bool sound_in_list(const VexilTrack* head, const VexilTrack* t) {
  for (const VexilTrack* p = head; p; p = sound_next(p))
    if (p == t) return true;
  return false;
}

void sound_mark_restart(VexilTrack* t) { __atomic_store_n(&t->restart, 1u, __ATOMIC_SEQ_CST); }
