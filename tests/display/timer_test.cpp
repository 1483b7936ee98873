// The millisecond clock: start at zero, follow the counter, trust the tick count on jumps, never go back.
#include <gtest/gtest.h>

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
