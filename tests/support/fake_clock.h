// A hand-driven clock for tests: the counter, tick count and system time move only when told to.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace testkit {

struct FakeClockState {
  bool has_counter = true;
  uint64_t frequency = 1000000;  // ticks per second
  uint64_t counter = 5000000;
  uint32_t ticks = 100000;
  uint32_t system_time = 777;
};

// Installs the fake clock for the lifetime of the object and resets the millisecond timer, so that
// the next ZLTTimerRead is a first call; restores the system clock afterwards.
class FakeClock {
 public:
  FakeClock();
  ~FakeClock();
  FakeClockState& state();
  // Moves both the counter and the tick count by the same number of milliseconds.
  void advance_ms(uint32_t ms);
};

}  // namespace testkit
