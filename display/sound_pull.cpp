// The sound driver for devices that pull PCM through a callback: ring hand-over on the device's thread,
// the played position from the waveOut group timing, and the driver operations around a device table.
#include "display/sound_pull.h"

#include <cstring>

#include "display/sound_common.h"
#include "display/timer.h"
#include "runtime/debug.h"
#include "runtime/sound_driver.h"

namespace {

// Driver-owned words of VexilTrack: driver_words[0] the device (0 while closed), driver_words[1] the
// bytes of one device buffer; driver_scratch in this order.
enum PullSlot {
  PULL_HEARD,     // group timing: bytes heard before the current group
  PULL_START,     // group start time (0: none)
  PULL_DURATION,  // group duration in milliseconds
  PULL_BYTES,     // bytes of the current group
  PULL_HIGHEST,   // highest position handed out
  PULL_DRY,       // 1: the last callback found the ring short and played silence
  PULL_LATENCY,   // milliseconds from a callback to the moment its bytes are heard
};

const SoundPullDevice* g_device = nullptr;

uintptr_t device_of(const VexilTrack* t) { return t->driver_words[0]; }

constexpr SoundGroupSlots kPullGroup = {PULL_HEARD, PULL_START, PULL_DURATION, PULL_BYTES};
SoundGroupTiming group_of(const VexilTrack* t) { return sound_group_load(t, kPullGroup); }
void set_group(VexilTrack* t, const SoundGroupTiming& g) { sound_group_store(t, kPullGroup, g); }

uint32_t sample_frame_bytes(const VexilTrack* t) { return (t->is_16bit ? 2u : 1u) * (t->is_stereo ? 2u : 1u); }

void fill_callback(void* context, uint8_t* out, uint32_t n) {
  sound_pull_fill(static_cast<VexilTrack*>(context), out, n, ZLTTimerRead());
}

// Opens and starts the device for the track; false when the device refuses.
bool device_open(VexilTrack* t) {
  uint32_t buffer = 0;
  const uintptr_t device = g_device->open(t, fill_callback, t, &buffer);
  if (!device) return false;
  t->driver_words[0] = device;
  t->driver_words[1] = buffer;
  const uint64_t rate = static_cast<uint64_t>(t->play_rate) * sample_frame_bytes(t);
  sound_set_slot(t, PULL_LATENCY, rate ? static_cast<uint32_t>(uint64_t(buffer) * 1000 / rate) : 0);
  g_device->start(device);
  return true;
}

void device_close(VexilTrack* t) {
  if (!device_of(t)) return;
  g_device->close(device_of(t));
  t->driver_words[0] = 0;
}

}  // namespace

void sound_pull_set_device(const SoundPullDevice* device) { g_device = device; }

int32_t sound_pull_install() {
  if (!g_device || vexil_sound_driver_installed()) return 0;
  VexilSoundDriver d = {sound_pull_service, sound_pull_open,  sound_pull_close,  sound_pull_played,
                        sound_pull_rewind,  sound_pull_pause, sound_pull_resume, sound_pull_volume_pan};
  vexil_sound_driver = d;
  return 1;
}

void sound_pull_fill(VexilTrack* t, uint8_t* out, uint32_t n, uint32_t now) {
  // Whole sample frames only, so that the channels never swap; a stray byte waits for the next call.
  const uint32_t frame = sample_frame_bytes(t);
  uint32_t real = vexil_track_queued(t);
  if (real > n) real = n;
  real -= real % frame;
  if (real) sound_take_from_ring(t, out, real);
  if (real < n) std::memset(out + real, sound_silence_byte(t), n - real);
  if (real) {
    SoundGroupTiming g = group_of(t);
    uint32_t at = now;
    if (sound_slot(t, PULL_DRY)) {
      // The silence handed out before these bytes is still queued ahead of them, about one device
      // buffer: they start a group of their own, heard that much later.
      g.heard += g.bytes;
      g.start = 0;
      at = now + sound_slot(t, PULL_LATENCY);
    }
    // Otherwise the bytes follow the group's (which continues while it still plays) or, when the device
    // has run out of them before this call, they are heard at once.
    sound_group_add(&g, at, real, t->bytes_per_second);
    set_group(t, g);
  }
  const bool dry = real < n;
  sound_set_slot(t, PULL_DRY, dry ? 1 : 0);
  if (dry) __atomic_store_n(&t->restart, 1u, __ATOMIC_SEQ_CST);
}

uint32_t sound_pull_played_at(VexilTrack* t, uint32_t now) {
  const SoundGroupTiming g = group_of(t);
  const uint32_t played = sound_group_played(&g, now);
  if (played < sound_slot(t, PULL_HIGHEST)) return sound_slot(t, PULL_HIGHEST);
  sound_set_slot(t, PULL_HIGHEST, played);
  return played;
}

void sound_pull_service() {}

int32_t sound_pull_open(VexilTrack* t, uint32_t runtime_flags) {
  if (!g_device || !t || !sound_rate_playable(t)) return 0;
  t->driver_word = 0;
  t->driver_words[0] = t->driver_words[1] = 0;
  std::memset(t->driver_scratch, 0, sizeof(t->driver_scratch));
  debug_text("Using the pulling sound device\r\n");
  if (!device_open(t)) {
    debug_text("Sound device open failed\r\n");
    return 0;
  }
  return 1;
}

void sound_pull_close(VexilTrack* t) {
  if (!g_device || !t) return;
  device_close(t);
}

uint32_t sound_pull_played(VexilTrack* t) {
  if (!g_device || !t) return 0;
  const uintptr_t device = device_of(t);
  if (device) g_device->lock(device);
  const uint32_t played = sound_pull_played_at(t, ZLTTimerRead());
  if (device) g_device->unlock(device);
  return played;
}

void sound_pull_rewind(VexilTrack* t) {
  if (!g_device || !t) return;
  const uintptr_t device = device_of(t);
  if (device) g_device->lock(device);
  // The runtime empties the ring next; doing it here, with the callback held off, keeps the callback
  // from taking old bytes (and lowering the count) in between.
  t->play_pos = t->write_pos;
  vexil_track_queue_take(t, vexil_track_queued(t));
  set_group(t, SoundGroupTiming{0, 0, 0, 0});
  sound_set_slot(t, PULL_HIGHEST, 0);
  sound_set_slot(t, PULL_DRY, 0);
  if (device) g_device->unlock(device);
}

void sound_pull_pause(VexilTrack* t) {
  if (!g_device || !t) return;
  device_close(t);
}

int32_t sound_pull_resume(VexilTrack* t) {
  if (!g_device || !t) return 0;
  if (device_of(t)) return 1;
  return device_open(t) ? 1 : 0;
}

void sound_pull_volume_pan(VexilTrack*, int32_t, int32_t) {}
