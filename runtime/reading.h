// Getting frame data off the disk: foreground reads through the 4096-byte aligned read-ahead ring,
// one-block read-ahead while the caller idles, repositioning, and the simulated read speed.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct VexilMovie;

// Foreground read of n bytes into dst (which holds n bytes): bytes the ring already holds first, then
// whole 4096-byte blocks of up to 16384 bytes straight into dst, then the tail through a block read into
// the ring, so that every file read after the first partial block starts on a 4096-byte boundary.
// Without a ring the n bytes are read directly. A short read sets read_failed (the rest of dst is left
// as it was). Counts the bytes and the time as foreground reading, with the simulated speed applied.
// Returns the bytes read from the file.
uint32_t read_data(VexilMovie* m, uint8_t* dst, uint32_t n);

// Reads one 4096-byte block into the ring, when there is a ring, current_frame < frame_count and the
// ring has 4096 bytes free. Counts it as read-ahead. Returns the bytes read; 0 ends a fill loop.
uint32_t read_ahead(VexilMovie* m);

// Reads from the file position up to the next 4096-byte boundary into the empty ring, when the file
// position (stream_pos) is not on one, so that later reads are aligned. Counted as foreground reading.
void read_align(VexilMovie* m);

// Makes stream_pos the file offset target: drops ring bytes before it when the ring holds it, otherwise
// empties the ring, moves the file position there and realigns with read_align. A failed file seek
// sets read_failed.
void read_reposition(VexilMovie* m, uint64_t target);

// Busy-waits on the millisecond clock until bytes at the movie's simulated speed would have arrived,
// counting from start. Nothing happens without a simulated speed.
void read_simulate_speed(const VexilMovie* m, uint32_t start, uint64_t bytes);

// For tests: every file read of frame data (these functions) reports (file, bytes asked, bytes got) to
// hook after it happened; null removes the hook.
typedef void (*ReadHook)(PlatFile file, uint32_t asked, uint32_t got);
void read_set_hook(ReadHook hook);
