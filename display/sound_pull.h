// A sound output driver for devices that pull their PCM through a callback on a thread of their own
// (SDL's audio device on Linux), written against a small device table so that a fake device can stand
// in for tests.
//
// The device's callback takes bytes straight from the track's ring and fills what the ring cannot give
// with silence; the played position follows the waveOut driver's group timing (display/sound_common.h)
// over the bytes the callbacks take: they follow the group's bytes while it plays, or start a new group
// when it has ended; after silence they start one device buffer later (the silence is still queued
// ahead of them).
#pragma once

#include <cstdint>

struct VexilTrack;

// The device. Every member must be set.
struct SoundPullDevice {
  // Opens a stopped device for the track's PCM format (play_rate, is_16bit, is_stereo) whose thread,
  // once started, calls fill(context, out, n) whenever it needs n more bytes. Returns a nonzero device,
  // with the bytes of one device buffer in *buffer_bytes, or 0 when the device cannot be had.
  uintptr_t (*open)(const VexilTrack* t, void (*fill)(void* context, uint8_t* out, uint32_t n), void* context,
                    uint32_t* buffer_bytes);
  void (*start)(uintptr_t device);
  // Stops and closes the device; the callback has returned for good when this returns.
  void (*close)(uintptr_t device);
  // Keeps the callback out until unlock (the callback never runs between the two).
  void (*lock)(uintptr_t device);
  void (*unlock)(uintptr_t device);
};

// Selects the device the operations below use (before any track is opened).
void sound_pull_set_device(const SoundPullDevice* device);
// Installs the operations below as the process's sound driver. Returns 1 when it installed them, 0
// when a driver was already installed or no device was selected.
int32_t sound_pull_install();

// The eight operations of VexilSoundDriver (runtime/sound_driver.h). Open opens and starts the device;
// pause closes it (the group timing is kept, as the waveOut driver does) and resume opens it again;
// rewind empties the ring under the device lock and starts the played position again at 0. Service and
// volume_pan have nothing to do.
void sound_pull_service();
int32_t sound_pull_open(VexilTrack* t, uint32_t runtime_flags);
void sound_pull_close(VexilTrack* t);
uint32_t sound_pull_played(VexilTrack* t);
void sound_pull_rewind(VexilTrack* t);
void sound_pull_pause(VexilTrack* t);
int32_t sound_pull_resume(VexilTrack* t);
void sound_pull_volume_pan(VexilTrack* t, int32_t volume, int32_t pan);

// The callback's work, at time now (ZLTTimerRead milliseconds): n bytes for the device from the ring,
// silence after what the ring holds. A callback that finds too little sets the track's restart flag
// (the device ran dry); the next data then starts a new group a device buffer later. Runs on the
// device's thread.
void sound_pull_fill(VexilTrack* t, uint8_t* out, uint32_t n, uint32_t now);
// The played position at time now, never less than one given before (until a rewind). Call with the
// device locked (sound_pull_played does).
uint32_t sound_pull_played_at(VexilTrack* t, uint32_t now);
