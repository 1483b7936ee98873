// Changed rectangles: turning the change map of the last decode into buffer rectangles for the display.
#pragma once

#include <cstdint>

struct VexilMovie;

// Arms the iterator after a decode: clears the queue of rectangles left from the previous frame,
// restarts the change-map scan and, when the frame wrote no block but movie->palette_changed is set,
// queues one empty rectangle. Call after blocks_decode and before palette_changed is cleared. Without
// a binding the iterator is left disarmed with an empty queue.
void changed_rects_arm(VexilMovie* movie);
