// The waveOut driver without its device: two alternating device buffers polled from the player's
// thread, the 4-byte test write at open, and the played position from group timing.
#include "display/sound_wave.h"

#include <algorithm>
#include <cstring>

#include "display/timer.h"
#include "platform/platform.h"
#include "runtime/debug.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"

namespace {

// driver_words[0]: the device (0 when closed); driver_words[1]: the device buffer size. Scratch slots:
enum WaveSlot {
  WAVE_HEARD,     // bytes heard before the current group
  WAVE_BUFFER_A,  // device buffer A: header, then data
  WAVE_BUFFER_B,  // device buffer B, the same
  WAVE_START,     // group start time, 0 when none
  WAVE_DURATION,  // group duration in milliseconds
  WAVE_BYTES,     // bytes written since the group started
  WAVE_FLAGS,     // the runtime open flags, handed to the device as its instance value
  WAVE_HIGHEST,   // highest position reported
};

}  // namespace

// ---- The driver ----

namespace {

const SoundWaveDevice* g_wave = nullptr;
VexilTrack* g_wave_tracks = nullptr;

uint32_t wave_header_slot() { return (g_wave->header_size + 31) & ~31u; }
void* wave_header(const VexilTrack* t, int slot) { return sound_slot_ptr(t, slot); }
uint8_t* wave_data(const VexilTrack* t, int slot) {
  return static_cast<uint8_t*>(sound_slot_ptr(t, slot)) + wave_header_slot();
}
uintptr_t wave_device(const VexilTrack* t) { return t->driver_words[0]; }

// Waits up to limit_ms for both buffers to be reported done.
void wave_await_both(const VexilTrack* t, uint32_t limit_ms) {
  uint32_t start = ZLTTimerRead();
  while (!(g_wave->is_done(wave_header(t, WAVE_BUFFER_A)) && g_wave->is_done(wave_header(t, WAVE_BUFFER_B)))) {
    if (ZLTTimerRead() - start >= limit_ms) return;
    g_wave->sleep(1);
  }
}

// Gives the device up: reset, wait for both buffers, unprepare them, close.
void wave_device_close(VexilTrack* t) {
  uintptr_t dev = wave_device(t);
  if (!dev) return;
  g_wave->reset(dev);
  wave_await_both(t, SOUND_WAVE_TEST_LIMIT_MS);
  g_wave->unprepare(dev, wave_header(t, WAVE_BUFFER_A));
  g_wave->unprepare(dev, wave_header(t, WAVE_BUFFER_B));
  g_wave->close(dev);
  t->driver_words[0] = 0;
}

// Opens the device and proves it plays with a 4-byte test write.
bool wave_device_open(VexilTrack* t) {
  debug_text("Using standard waveOut\r\n");
  uintptr_t dev = 0;
  uint32_t err = g_wave->open(t, sound_slot(t, WAVE_FLAGS), &dev);
  if (err != 0 || dev == 0) {
    debug_number("WaveOut open failed - error #: ", static_cast<int32_t>(err));
    return false;
  }
  t->driver_words[0] = dev;
  uint32_t size = sound_buffer_size_of(t);
  void* a = wave_header(t, WAVE_BUFFER_A);
  void* b = wave_header(t, WAVE_BUFFER_B);
  g_wave->prepare(dev, a, wave_data(t, WAVE_BUFFER_A), size);
  g_wave->prepare(dev, b, wave_data(t, WAVE_BUFFER_B), size);
  g_wave->set_done(b, true);
  std::memset(wave_data(t, WAVE_BUFFER_A), sound_silence_byte(t), size);
  g_wave->set_done(a, false);
  g_wave->write(dev, a, 4);
  uint32_t start = ZLTTimerRead();
  while (!g_wave->is_done(a)) {
    if (ZLTTimerRead() - start >= SOUND_WAVE_TEST_LIMIT_MS) {
      g_wave->set_done(a, true);
      wave_device_close(t);
      return false;
    }
    g_wave->sleep(1);
  }
  return true;
}

void wave_free_buffers(VexilTrack* t) {
  plat_heap_free(sound_slot_ptr(t, WAVE_BUFFER_A));
  sound_set_slot_ptr(t, WAVE_BUFFER_A, nullptr);
  sound_set_slot_ptr(t, WAVE_BUFFER_B, nullptr);
}

constexpr SoundGroupSlots kWaveGroup = {WAVE_HEARD, WAVE_START, WAVE_DURATION, WAVE_BYTES};
SoundGroupTiming wave_group(const VexilTrack* t) { return sound_group_load(t, kWaveGroup); }
void wave_set_group(VexilTrack* t, const SoundGroupTiming& g) { sound_group_store(t, kWaveGroup, g); }

void wave_service_track(VexilTrack* t) {
  uintptr_t dev = wave_device(t);
  if (!dev) return;
  void* a = wave_header(t, WAVE_BUFFER_A);
  void* b = wave_header(t, WAVE_BUFFER_B);
  bool a_done = g_wave->is_done(a);
  bool b_done = g_wave->is_done(b);
  if (a_done && b_done) sound_mark_restart(t);  // the device ran dry
  uint32_t queued = vexil_track_queued(t);
  if (queued <= 3 || !(a_done || b_done)) return;
  int slot = a_done ? WAVE_BUFFER_A : WAVE_BUFFER_B;
  void* h = a_done ? a : b;
  uint32_t size = sound_buffer_size_of(t);
  uint32_t n = std::min(queued, size);
  uint8_t* data = wave_data(t, slot);
  sound_take_from_ring(t, data, n);
  if (n < size) std::memset(data + n, sound_silence_byte(t), size - n);
  g_wave->set_done(h, false);
  g_wave->write(dev, h, n);
  SoundGroupTiming g = wave_group(t);
  sound_group_add(&g, ZLTTimerRead(), n, t->bytes_per_second);
  wave_set_group(t, g);
}

}  // namespace

void sound_wave_set_device(const SoundWaveDevice* device) {
  g_wave = device;
  g_wave_tracks = nullptr;
}

void sound_wave_service() {
  if (!g_wave) return;
  for (VexilTrack* t = g_wave_tracks; t; t = sound_next(t)) wave_service_track(t);
}

int32_t sound_wave_open(VexilTrack* t, uint32_t runtime_flags) {
  if (!g_wave || !t || g_wave->header_size > 64 || !sound_rate_playable(t)) return 0;
  uint32_t size = sound_device_buffer_size(t->bytes_per_second, 4);
  if (size == 0) return 0;
  sound_track_begin(t, size);
  sound_set_slot(t, WAVE_FLAGS, runtime_flags);
  uint32_t slot = wave_header_slot();
  uint8_t* block = static_cast<uint8_t*>(plat_heap_alloc(2 * static_cast<size_t>(size) + 2 * slot));
  if (!block) return 0;
  std::memset(block, 0, 2 * slot);
  sound_set_slot_ptr(t, WAVE_BUFFER_A, block);
  sound_set_slot_ptr(t, WAVE_BUFFER_B, block + size + slot);
  std::memset(block + size + slot, 0, slot);
  if (!wave_device_open(t)) {
    wave_free_buffers(t);
    return 0;
  }
  sound_push(&g_wave_tracks, t);
  return 1;
}

void sound_wave_close(VexilTrack* t) {
  if (!g_wave || !t) return;
  wave_device_close(t);
  wave_free_buffers(t);
  sound_unlink(&g_wave_tracks, t);
}

uint32_t sound_wave_played(VexilTrack* t) {
  if (!g_wave || !t) return 0;
  sound_wave_service();
  SoundGroupTiming g = wave_group(t);
  uint32_t played = sound_group_played(&g, ZLTTimerRead());
  // The group arithmetic rounds; the position handed out still never goes back.
  if (played < sound_slot(t, WAVE_HIGHEST)) return sound_slot(t, WAVE_HIGHEST);
  sound_set_slot(t, WAVE_HIGHEST, played);
  return played;
}

void sound_wave_rewind(VexilTrack* t) {
  if (!g_wave || !t) return;
  if (wave_device(t)) g_wave->reset(wave_device(t));
  wave_set_group(t, SoundGroupTiming{0, 0, 0, 0});
  sound_set_slot(t, WAVE_HIGHEST, 0);
}

void sound_wave_pause(VexilTrack* t) {
  if (!g_wave || !t) return;
  wave_device_close(t);
}

int32_t sound_wave_resume(VexilTrack* t) {
  if (!g_wave || !t || !sound_slot_ptr(t, WAVE_BUFFER_A)) return 0;
  if (wave_device(t)) return 1;
  return wave_device_open(t) ? 1 : 0;
}

void sound_wave_volume_pan(VexilTrack*, int32_t, int32_t) {}

