// The pacing pieces of the players' wait loops (VexilPly and vexil play): sleeping with a debt, and the
// length of the sound-only progress bar.
#pragma once

#include <cstdint>

// One sleep of the wait loop when *sleep_debt is at least 1 ms: at most 10 ms; the time actually slept
// beyond that is carried over as a negative debt, never below -100 ms.
void player_nap(int32_t* sleep_debt);

// Pixels of the sound-only progress bar (a row width pixels wide) at frame current of frame_count:
// (current x width / frame_count + 1) modulo 256, never more than width.
uint32_t player_progress_length(uint32_t current, uint32_t frame_count, int32_t width);
