// The millisecond clock: the performance counter, corrected by the tick count, never running backwards.
#include "display/timer.h"

#include <atomic>

#include "platform/platform.h"

namespace {
struct TimerState {
  bool first_call = true;
  uint64_t frequency = 0;
  uint64_t start_count = 0;
  uint32_t last_tick = 0;
  uint32_t last_result = 0;
  int32_t correction = 0;
};

TimerState g_timer;
// The player thread and the sound service's timer thread both read the clock. Whoever finds the state
// in use does not wait for it: it takes the last reading instead. A waiting reader could spin for ever
// against a holder it preempted on the same processor (the timer thread runs at a higher priority).
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
std::atomic<uint32_t> g_last_reading{0};

class TryGuard {
 public:
  TryGuard() : held_(!g_lock.test_and_set(std::memory_order_acquire)) {}
  ~TryGuard() {
    if (held_) g_lock.clear(std::memory_order_release);
  }
  TryGuard(const TryGuard&) = delete;
  TryGuard& operator=(const TryGuard&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// One reading, with the state held.
uint32_t read_locked() {
  const PlatClock* clock = plat_clock();
  TimerState& t = g_timer;
  if (t.first_call) {
    t.first_call = false;
    uint64_t f = 0;
    if (clock->counter_frequency(&f) && f != 0) {
      t.frequency = f;
      t.start_count = clock->counter();
      t.last_result = 0;
      t.last_tick = clock->tick_count();
      return 0;
    }
    t.frequency = 0;
  }
  if (t.frequency == 0) return clock->system_time();

  uint64_t now = clock->counter();
  uint32_t tick = clock->tick_count();
  // Multiplication first, then the unsigned division; only the low 32 bits are kept. The product
  // overflows only after centuries at the counter rates that exist.
  uint32_t elapsed = static_cast<uint32_t>((now - t.start_count) * 1000u / t.frequency);
  uint32_t candidate = elapsed + static_cast<uint32_t>(t.correction);

  int32_t drift = static_cast<int32_t>((tick - t.last_tick) - (candidate - t.last_result));
  if (drift > 200 || drift < -200) {
    t.correction += drift;
    candidate += static_cast<uint32_t>(drift);
  }
  if (candidate - t.last_result > 0xC0000000u) return t.last_result;
  t.last_tick = tick;
  t.last_result = candidate;
  return candidate;
}
}  // namespace

uint32_t VEXIL_API ZLTTimerRead(void) {
  TryGuard guard;
  if (!guard.held()) return g_last_reading.load(std::memory_order_relaxed);
  const uint32_t now = read_locked();
  g_last_reading.store(now, std::memory_order_relaxed);
  return now;
}

void timer_reset() {
  // Tests only, with no other reader about: waits for the state.
  while (g_lock.test_and_set(std::memory_order_acquire)) {
  }
  g_timer = TimerState();
  g_last_reading.store(0, std::memory_order_relaxed);
  g_lock.clear(std::memory_order_release);
}
