// Where sound placement, the sound driver's service and the lateness test join the frame stepping.
// Until the sound tracks are written these are placeholders: no track is ever opened (master_track
// stays -1), so the stepping runs on the clock alone.
#pragma once

#include <cstdint>

struct VexilMovie;
struct VexilTrack;

// Calls the sound driver's service operation when any track of the process is open. Called before and
// after every step that may take long. Placeholder: does nothing.
void sound_service();

// Places the current frame's sound chunks into the track rings and moves the master track's expected
// position to the end of this frame (sets sound_waiting). Placeholder: does nothing.
void sound_place(VexilMovie* m);

// After sound_place: whether the master track has already played more than half a second past the
// end of this frame's sound (clears sound_waiting when so). Placeholder: never late.
bool sound_video_late(VexilMovie* m);

// VexilShouldWait with a master track: nonzero while its played position is short of this frame's end
// (reading one block ahead per call). Placeholder: 0.
uint32_t sound_should_wait(VexilMovie* m);

// Looping back to frame 0: rewinds every open track when the master track has written sound.
// Placeholder: does nothing.
void sound_rewind_tracks(VexilMovie* m);

// Closing: the driver's close operation for one track and the release of its transform decoder, the
// release of the decoders VexilDecodeSoundChunk made, and of the differential work area once no track
// of the process is open. Placeholders: do nothing.
void sound_close_track(VexilMovie* m, VexilTrack* t);
void sound_release_chunk_decoders(VexilMovie* m);
void sound_release_work_area_if_idle();
