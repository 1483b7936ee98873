// The millisecond clock: start at zero, follow the counter, trust the tick count on jumps, never go back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "display/timer.h"
#include "support/fake_clock.h"

using testkit::FakeClock;

TEST(Timer, StartsAtZeroAndFollowsTheCounter) {
  FakeClock clock;
  EXPECT_EQ(ZLTTimerRead(), 0u);
  clock.advance_ms(1500);
  EXPECT_EQ(ZLTTimerRead(), 1500u);
  clock.advance_ms(1);
  EXPECT_EQ(ZLTTimerRead(), 1501u);
}

TEST(Timer, ACounterJumpIsCorrectedByTheTickCount) {
  FakeClock clock;
  ZLTTimerRead();
  clock.advance_ms(1000);
  EXPECT_EQ(ZLTTimerRead(), 1000u);
  // The counter leaps 10 s while the tick count moves 1 s: the clock moves 1 s.
  clock.state().counter += clock.state().frequency * 10;
  clock.state().ticks += 1000;
  EXPECT_EQ(ZLTTimerRead(), 2000u);
  // Later readings continue from the corrected time.
  clock.advance_ms(250);
  EXPECT_EQ(ZLTTimerRead(), 2250u);
}

TEST(Timer, SmallDisagreementsAreNotCorrected) {
  FakeClock clock;
  ZLTTimerRead();
  clock.state().counter += clock.state().frequency;  // counter: +1000 ms
  clock.state().ticks += 1150;                       // ticks: +1150 ms, drift 150 <= 200
  EXPECT_EQ(ZLTTimerRead(), 1000u);
}

TEST(Timer, NeverRunsBackwards) {
  FakeClock clock;
  ZLTTimerRead();
  clock.advance_ms(5000);
  EXPECT_EQ(ZLTTimerRead(), 5000u);
  // The counter slips back 100 ms (too little for the tick count to step in): the previous value is
  // returned and nothing changes.
  clock.state().counter -= clock.state().frequency / 10;
  EXPECT_EQ(ZLTTimerRead(), 5000u);
  clock.state().counter += clock.state().frequency / 10;
  clock.advance_ms(10);
  EXPECT_EQ(ZLTTimerRead(), 5010u);
}

TEST(Timer, WithoutACounterItIsTheSystemTime) {
  FakeClock clock;
  clock.state().has_counter = false;
  EXPECT_EQ(ZLTTimerRead(), 777u);
  clock.advance_ms(40);
  EXPECT_EQ(ZLTTimerRead(), 817u);
}

TEST(Timer, TheRealClockAdvances) {
  timer_reset();
  uint32_t a = ZLTTimerRead();
  plat_sleep(20);
  uint32_t b = ZLTTimerRead();
  EXPECT_GE(b - a, 15u);
}

namespace {
// A clock whose counter reading can be held up, standing for a reader preempted inside the clock.
std::atomic<bool> g_hold{false}, g_held{false}, g_release{false};
std::atomic<uint64_t> g_counter{5000000};
bool held_frequency(uint64_t* f) {
  *f = 1000000;
  return true;
}
uint64_t held_counter() {
  if (g_hold.exchange(false)) {
    g_held = true;
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return g_counter.load();
}
uint32_t held_ticks() { return static_cast<uint32_t>(g_counter.load() / 1000); }
uint32_t held_system_time() { return 0; }
const PlatClock kHeldClock = {held_frequency, held_counter, held_ticks, held_system_time};
}  // namespace

// A reader that finds the clock in use by another thread does not wait for it (it could spin for ever
// against a holder of lower priority on the same processor): it gets the last reading at once.
TEST(Timer, AReaderNeverWaitsForAnotherAndGetsTheLastReading) {
  plat_clock_set(&kHeldClock);
  timer_reset();
  EXPECT_EQ(ZLTTimerRead(), 0u);
  g_counter += 1500000;
  EXPECT_EQ(ZLTTimerRead(), 1500u);
  g_hold = true;
  std::thread holder([] { ZLTTimerRead(); });
  while (!g_held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_counter += 1000000;
  auto other = std::async(std::launch::async, [] { return ZLTTimerRead(); });
  const bool returned = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  g_release = true;  // lets the holder finish (and, had the reader waited, the reader too)
  holder.join();
  EXPECT_TRUE(returned) << "the second reader waited for the first";
  EXPECT_EQ(other.get(), 1500u);
  EXPECT_EQ(ZLTTimerRead(), 2500u);  // the holder's reading moved the clock on
  plat_clock_set(nullptr);
  timer_reset();
}
