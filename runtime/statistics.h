// Frame timing statistics kept while stepping: the slowest frames and the blit and video times.
#pragma once

struct VexilMovie;

// Opens the timing of the frame VexilDecodeFrame has just started (its start time is frame_start_time).
void stats_open_frame(VexilMovie* m);

// Marks the frame's first VexilNextChangedRect: the time since the end of sound placement goes to
// video_time, and the blit time of the frame starts now. Later calls for the same frame do nothing.
void stats_first_rect(VexilMovie* m);

// Closes the current frame's timing: the frame time (clock now minus the frame start) competes for the
// two slowest places; the time since the first changed rectangle goes to blit_time, or, when there was
// none, the time since the end of sound placement to video_time. Closing the same frame again (statistics
// taken in the middle of a frame) adds only the time since the last closing. Nothing happens when no
// decoded frame is open.
void stats_close_frame(VexilMovie* m);
