// Frame stepping: preparing the current frame (chunk pointers, palette chunk) and repositioning to
// current_frame for looping.
#pragma once

struct VexilMovie;

// Sets up the current frame: clears frame_due; when current_frame has run past the last frame, loops
// (without a ring frame back to frame 0; with one to the ring frame, then to frame 1), reading the frame
// as needed; then points frame_start, the sound chunks and video_data into the frame and applies its
// palette chunk, setting palette_changed (and remap_pending) as the palette rules say. The frame's data
// must be in place at frame_data unless looping reads it here. A frame past the cut of a truncated file
// sets read_failed. After a read failure the frame is empty: no chunks, no palette change. Clears the
// frame's damage bits and sets VEXIL_DAMAGE_CHUNKS when its chunks do not fit it.
void prepare_frame(VexilMovie* m);

// Repositions to current_frame: frame 0 first clears the palette to black and rewinds the sound tracks;
// preloaded movies point frame_data into the I/O buffer, others move the stream (through the ring when it
// already holds the target) and read the frame into the I/O buffer.
void seek_frame(VexilMovie* m);

// Whether all frame data is in memory (preloaded or from a memory image).
bool movie_preloaded(const VexilMovie* m);
