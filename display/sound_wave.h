// The waveOut sound driver without its device: the driver's operations, written against a device table
// (SoundWaveDevice) that the Windows file sound_waveout_win32.cpp fills with winmm's wave output and
// tests fill with a fake.
#pragma once

#include <cstdint>

#include "display/sound_common.h"

// ---- The driver ----

// The device a waveOut driver plays through. Every buffer is a device header of header_size bytes
// followed by its data; the driver owns the memory, the device only sets and reads the header.
struct SoundWaveDevice {
  uint32_t header_size;  // bytes of the device's buffer header (at most 64)
  // Opens the device for the track's PCM format with the instance value; returns 0 and the device, or
  // the device's error code.
  uint32_t (*open)(const VexilTrack* t, uintptr_t instance, uintptr_t* device);
  void (*close)(uintptr_t device);
  // Stops playing and marks every written buffer done.
  void (*reset)(uintptr_t device);
  // Clears the header, gives it data and length, and prepares it.
  void (*prepare)(uintptr_t device, void* header, uint8_t* data, uint32_t length);
  void (*unprepare)(uintptr_t device, void* header);
  // Sets the header's length and queues it for playing.
  void (*write)(uintptr_t device, void* header, uint32_t length);
  bool (*is_done)(const void* header);
  void (*set_done)(void* header, bool done);
  void (*sleep)(uint32_t ms);
};

// Selects the device the waveOut operations use (before any track is opened).
void sound_wave_set_device(const SoundWaveDevice* device);
// How long the open waits for the 4-byte test write, in milliseconds.
constexpr uint32_t SOUND_WAVE_TEST_LIMIT_MS = 1000;

void sound_wave_service();
int32_t sound_wave_open(VexilTrack* t, uint32_t runtime_flags);
void sound_wave_close(VexilTrack* t);
uint32_t sound_wave_played(VexilTrack* t);
void sound_wave_rewind(VexilTrack* t);
void sound_wave_pause(VexilTrack* t);
int32_t sound_wave_resume(VexilTrack* t);
void sound_wave_volume_pan(VexilTrack* t, int32_t volume, int32_t pan);

