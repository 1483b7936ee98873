// Closing a movie: releasing its tracks, file, buffers, tables and trees, then the record.
#include <cstring>

#include "runtime/debug.h"
#include "runtime/heap.h"
#include "runtime/movie.h"
#include "runtime/sound_seam.h"

uint32_t vexil_open_tracks = 0;

// Sound tracks: each track's driver close and transform decoder, its ring and record; then the decoders
// VexilDecodeSoundChunk made, and the differential work area once no track of the process is open.
static void close_tracks(VexilMovie* m) {
  for (int k = 0; k < 7; ++k) {
    VexilTrack* t = m->track[k];
    if (!t) continue;
    sound_close_track(m, t);
    heap_free(m, t->ring_base);
    heap_free(m, t);
    m->track[k] = nullptr;
    if (vexil_open_tracks > 0) --vexil_open_tracks;
  }
  m->master_track = -1;
  sound_release_chunk_decoders(m);
  sound_release_work_area_if_idle();
}

void movie_release(VexilMovie* m) {
  close_tracks(m);
  if (m->owns_file && m->file != PLAT_INVALID_FILE) plat_file_close(m->file);
  m->owns_file = 0;
  m->file = PLAT_INVALID_FILE;
  // The output binding is a heap block of the movie (see the output code).
  heap_free(m, m->output);
  m->output = nullptr;
  m->colour_table = nullptr;
  heap_free(m, m->trees);
  m->trees = nullptr;
  heap_free(m, m->frame_types);
  m->frame_types = nullptr;
  m->frame_sizes = nullptr;
  if (m->owns_io) heap_free(m, m->io_buffer);
  m->owns_io = 0;
  m->io_buffer = m->frame_data = nullptr;
  heap_free(m, m->ahead_base);
  m->ahead_base = m->ahead_limit = m->ahead_read = m->ahead_write = nullptr;
}

void movie_clear(VexilMovie* m, bool caller) {
  memset(m, 0, sizeof *m);
  m->file = PLAT_INVALID_FILE;
  // Caller storage stays marked as such, so that closing it (again) releases nothing.
  if (caller) m->runtime_flags = VEXIL_CALLER_RECORD;
}

void VexilClose(VexilMovie* movie) {
  if (!movie) return;
  debug_number("VexilClose: ", static_cast<int64_t>(reinterpret_cast<intptr_t>(movie)));
  const bool caller = (movie->runtime_flags & VEXIL_CALLER_RECORD) != 0;
  movie_release(movie);
  movie_clear(movie, caller);
  if (!caller) heap_free(nullptr, movie);
}
