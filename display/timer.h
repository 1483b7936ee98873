// The millisecond clock every timing in the player and the library is measured with.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

extern "C" {
// Milliseconds since the first call (0 there), from the high-resolution counter kept honest against the
// tick count: when the two disagree by more than 200 ms since the last reading, the tick count wins, and
// the clock never runs backwards. Without a high-resolution counter it returns the system time.
// Any thread may call it.
uint32_t VEXIL_API ZLTTimerRead(void);
}

// Forgets all clock state, so that the next ZLTTimerRead is a first call again. For tests.
void timer_reset();
