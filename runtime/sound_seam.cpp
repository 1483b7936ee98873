// Placeholders for the sound side of frame stepping (see sound_seam.h); replaced by the sound tracks.
#include "runtime/sound_seam.h"

#include "runtime/movie.h"

void sound_service() {}

void sound_place(VexilMovie*) {}

bool sound_video_late(VexilMovie*) { return false; }

uint32_t sound_should_wait(VexilMovie*) { return 0; }

void sound_rewind_tracks(VexilMovie*) {}

void sound_close_track(VexilMovie*, VexilTrack*) {}

void sound_release_chunk_decoders(VexilMovie*) {}

void sound_release_work_area_if_idle() {}
