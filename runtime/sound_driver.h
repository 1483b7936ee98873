// The sound output driver table: the operations through which the runtime hands its PCM rings to a
// sound device. One table per process; a driver fills it once and it stays.
#pragma once

#include <cstdint>

struct VexilTrack;

// The eight operation slots, all null until a driver is selected. Every operation runs on the
// caller's (player's) thread; a driver may additionally run its service from its own timer thread.
//
// What the runtime calls:
// - service: often, before and after every step that may take long, while any track is open.
// - open: from VexilOpen, once per opened sound track, with the track (ring and format fields set,
//   ring filled with silence) and the movie's runtime open flags. Returns nonzero on success; on
//   failure the runtime drops the track.
// - close: from VexilClose, once per track the open accepted.
// - played: PCM bytes of the track heard since it last (re)started; never decreases until the next
//   rewind. Comparable with VexilTrack::written_total.
// - rewind: when the runtime rewinds the tracks at frame 0; afterwards played starts again at 0.
// - pause: VexilSetSoundRunning(movie, 0): the device is given up (buffers may stay allocated).
// - resume: VexilSetSoundRunning(movie, nonzero): the device is taken again; nonzero on success.
// - volume_pan: not used by the runtime or the player.
struct VexilSoundDriver {
  void (*service)();
  int32_t (*open)(VexilTrack* track, uint32_t runtime_flags);
  void (*close)(VexilTrack* track);
  uint32_t (*played)(VexilTrack* track);
  void (*rewind)(VexilTrack* track);
  void (*pause)(VexilTrack* track);
  int32_t (*resume)(VexilTrack* track);
  void (*volume_pan)(VexilTrack* track, int32_t volume, int32_t pan);
};

// The process-wide table. A driver is installed when its open slot is non-null.
extern VexilSoundDriver vexil_sound_driver;

// Installs the waveOut operations. Returns 1 when it installed them, 0 when a driver was already
// installed. VexilOpen calls it when it opens a sound track while no driver is installed. Defined by
// the Windows driver; the portable build's null driver (runtime/sound_null.cpp) installs nothing and
// returns 0, so tracks are refused there unless a test has installed a table.
int32_t VexilSelectWaveOut();
// Installs the DirectSound operations using object (an existing DirectSound object, never released by
// the driver), or a driver-created one when object is null. With a driver already installed, returns
// whether it is the DirectSound driver. Returns 0 when DirectSound cannot be loaded (nothing is
// installed then). The portable build returns 0.
int32_t VexilSelectDirectSound(void* object);
// Remembers the window DirectSound cooperates with (a HWND); the portable build ignores it.
void VexilSetSoundWindow(void* window);

// The queued count of a track is shared with a driver that may run on its own thread: the runtime only
// adds to it, a driver only takes from it, both through these so that neither change is lost.
inline void vexil_track_queue_add(VexilTrack* track, uint32_t bytes);
inline void vexil_track_queue_take(VexilTrack* track, uint32_t bytes);
inline uint32_t vexil_track_queued(const VexilTrack* track);

// Whether a driver is installed.
inline bool vexil_sound_driver_installed() { return vexil_sound_driver.open != nullptr; }

#include "runtime/movie.h"

inline void vexil_track_queue_add(VexilTrack* track, uint32_t bytes) {
  __atomic_add_fetch(&track->queued, bytes, __ATOMIC_SEQ_CST);
}
inline void vexil_track_queue_take(VexilTrack* track, uint32_t bytes) {
  __atomic_sub_fetch(&track->queued, bytes, __ATOMIC_SEQ_CST);
}
inline uint32_t vexil_track_queued(const VexilTrack* track) { return __atomic_load_n(&track->queued, __ATOMIC_SEQ_CST); }
