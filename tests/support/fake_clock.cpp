// A hand-driven clock for tests: the counter, tick count and system time move only when told to.
#include "support/fake_clock.h"

#include "display/timer.h"

namespace testkit {
namespace {
FakeClockState g_state;
bool frequency(uint64_t* f) {
  if (!g_state.has_counter) return false;
  *f = g_state.frequency;
  return true;
}
uint64_t counter() { return g_state.counter; }
uint32_t ticks() { return g_state.ticks; }
uint32_t system_time() { return g_state.system_time; }
const PlatClock kFake = {frequency, counter, ticks, system_time};
}  // namespace

FakeClock::FakeClock() {
  g_state = FakeClockState();
  plat_clock_set(&kFake);
  timer_reset();
}

FakeClock::~FakeClock() {
  plat_clock_set(nullptr);
  timer_reset();
}

FakeClockState& FakeClock::state() { return g_state; }

void FakeClock::advance_ms(uint32_t ms) {
  g_state.counter += g_state.frequency * ms / 1000;
  g_state.ticks += ms;
  g_state.system_time += ms;
}

}  // namespace testkit
