// What the sound drivers share: the device buffer size, the highest rate, the silence byte, taking PCM
// from a track's ring, the group timing of played positions (waveOut and the pull driver), and the
// driver-owned words of VexilTrack (scratch slots and the track list).
//
// Each driver's device-free logic lives in its own file (sound_wave.*, sound_ds.*), written against a
// small device table so that a fake device can stand in for tests; the Windows files
// (sound_waveout_win32.cpp, sound_dsound_win32.cpp) fill the tables with the real calls.
#pragma once

#include <cstdint>

struct VexilTrack;

// Device buffer size: (bytes_per_second / divisor + 4095) rounded down to a multiple of 4096.
// DirectSound uses divisor 2 (about half a second), waveOut 4 (about a quarter second per buffer).
uint32_t sound_device_buffer_size(uint32_t bytes_per_second, uint32_t divisor);
// The highest sample rate the drivers hand to a device: the highest DirectSound buffers take. A movie's
// descriptor allows up to 16777215 Hz; a device given such a rate may fail in its own way (under Wine
// with PulseAudio a 16777215 Hz track aborted the whole program), so faster tracks are refused at the
// open and the picture plays without them.
constexpr uint32_t SOUND_MAX_RATE = 200000;
// Whether a track's format may go to a device: a rate from 1 to SOUND_MAX_RATE.
bool sound_rate_playable(const VexilTrack* t);
// The silence byte of a track: 0x80 for 8-bit, 0 for 16-bit.
uint8_t sound_silence_byte(const VexilTrack* t);
// Copies n bytes from the track's ring at play_pos (wrapping from ring_end to ring_base) to out, moves
// play_pos past them and takes them off queued. n must not exceed queued.
void sound_take_from_ring(VexilTrack* t, uint8_t* out, uint32_t n);

// ---- Group timing (waveOut, pull driver) ----
//
// Bytes written while the device still plays earlier ones form a group whose duration follows from the
// byte rate; the played position moves through the current group at the byte rate and counts earlier
// groups as heard. start 0 means no group. Times are milliseconds of ZLTTimerRead.
struct SoundGroupTiming {
  uint32_t heard;     // bytes heard before the current group
  uint32_t start;     // group start time, 0 when none
  uint32_t duration;  // group duration in milliseconds
  uint32_t bytes;     // bytes written since the group started
};
// Accounts n bytes written at now.
void sound_group_add(SoundGroupTiming* g, uint32_t now, uint32_t n, uint32_t bytes_per_second);
// Bytes heard at now: 0 with no group, else heard plus the elapsed share of the group.
uint32_t sound_group_played(const SoundGroupTiming* g, uint32_t now);

// ---- Driver-owned words of VexilTrack ----
//
// driver_word links the tracks of one driver; driver_words[0] and [1] and the scratch slots are laid
// out by each driver.
uint32_t sound_slot(const VexilTrack* t, int slot);
// The scratch slots where a driver keeps a track's group timing, and their load and store.
struct SoundGroupSlots {
  int heard, start, duration, bytes;
};
SoundGroupTiming sound_group_load(const VexilTrack* t, const SoundGroupSlots& slots);
void sound_group_store(VexilTrack* t, const SoundGroupSlots& slots, const SoundGroupTiming& g);
void sound_set_slot(VexilTrack* t, int slot, uint32_t v);
void* sound_slot_ptr(const VexilTrack* t, int slot);
void sound_set_slot_ptr(VexilTrack* t, int slot, void* p);
// The device buffer size a driver keeps in driver_words[1].
uint32_t sound_buffer_size_of(const VexilTrack* t);
// Clears the driver-owned words and stores the device buffer size.
void sound_track_begin(VexilTrack* t, uint32_t buffer_size);

// The list of one driver's tracks, linked through driver_word.
VexilTrack* sound_next(const VexilTrack* t);
void sound_push(VexilTrack** head, VexilTrack* t);
void sound_unlink(VexilTrack** head, VexilTrack* t);
bool sound_in_list(const VexilTrack* head, const VexilTrack* t);

// Sets restart: the runtime reads and clears it on its own thread, a timer's service may set it on
// another.
void sound_mark_restart(VexilTrack* t);
