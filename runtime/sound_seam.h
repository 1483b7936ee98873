// Where the sound tracks join opening, frame stepping and closing (runtime/sound_tracks.cpp).
#pragma once

#include <cstdint>

struct VexilMovie;
struct VexilTrack;

// Opens the tracks the open flags ask for, lowest number first; a track that cannot be set up is
// skipped. header_units is the file's own frame period in 10-microsecond units (0: none), so that an
// overridden frame rate scales the play rate.
void sound_open_tracks(VexilMovie* m, uint32_t open_flags, uint32_t header_units);

// Calls the sound driver's service operation when any track of the process is open. Called before and
// after every step that may take long.
void sound_service();

// Places the current frame's sound chunks into the track rings and moves the master track's expected
// position to the end of this frame (sets sound_waiting when the movie has a frame period).
void sound_place(VexilMovie* m);

// After sound_place: whether the master track has already played half a second past the end of this
// frame's sound (clears sound_waiting when so).
bool sound_video_late(VexilMovie* m);

// VexilShouldWait with a master track: nonzero while its played position is short of this frame's end
// (reading one block ahead per call).
uint32_t sound_should_wait(VexilMovie* m);

// Looping back to frame 0: rewinds every open track when the master track has written sound.
void sound_rewind_tracks(VexilMovie* m);

// Closing: the driver's close operation for one track and the release of its transform decoder, the
// release of the decoders VexilDecodeSoundChunk made, and of the differential work area once no track
// of the process is open.
void sound_close_track(VexilMovie* m, VexilTrack* t);
void sound_release_chunk_decoders(VexilMovie* m);
void sound_release_work_area_if_idle();

// The process-wide differential work area (VEXIL_DIFF_WORK_SIZE bytes), allocated on first need and
// counted against that movie; null when memory is short.
void* sound_work_area(VexilMovie* m);
