// The DirectShow sample hand-over between a streaming thread and the reader, with real threads: every
// wait of the tests is bounded, so a hand-over that fails to wake a side fails the test instead of
// hanging it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "media/dshow/handover.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kLimit = 10s;  // far beyond what any of these steps takes

// Tokens are counted references.
struct Token {
  std::atomic<int> refs{0};
};
void add_ref(void* t) { ++static_cast<Token*>(t)->refs; }
void release(void* t) { --static_cast<Token*>(t)->refs; }

DsSample sample_of(Token* t, int64_t start) {
  DsSample s;
  s.token = t;
  s.start = start;
  s.stop = start + 10;
  s.has_times = true;
  return s;
}

template <class T>
bool ready(std::future<T>& f) {
  return f.wait_for(kLimit) == std::future_status::ready;
}

// Waits (bounded) until the pin is blocked in receive.
bool wait_blocked(const DsHandover& h) {
  const auto until = std::chrono::steady_clock::now() + kLimit;
  while (!h.pin_waiting()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(DsHandover, SamplesArriveInOrderOneAtATime) {
  DsHandover h({add_ref, release});
  h.start();
  std::vector<Token> tokens(20);
  auto pin = std::async(std::launch::async, [&] {
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (h.receive(sample_of(&tokens[i], static_cast<int64_t>(i) * 100)) != DsHandover::Receipt::kTaken) return false;
    }
    h.end_of_stream();
    return true;
  });
  for (size_t i = 0; i < tokens.size(); ++i) {
    DsSample s;
    auto next = std::async(std::launch::async, [&] { return h.next(&s); });
    ASSERT_TRUE(ready(next));
    ASSERT_EQ(DsHandover::Next::kSample, next.get());
    EXPECT_EQ(&tokens[i], s.token);
    EXPECT_EQ(static_cast<int64_t>(i) * 100, s.start);
    EXPECT_EQ(1, tokens[i].refs.load());       // held while the reader uses it
    if (i > 0) {
      EXPECT_EQ(0, tokens[i - 1].refs.load());  // the one before was given back
    }
  }
  DsSample s;
  auto last = std::async(std::launch::async, [&] { return h.next(&s); });
  ASSERT_TRUE(ready(last));
  EXPECT_EQ(DsHandover::Next::kEnd, last.get());
  ASSERT_TRUE(ready(pin));
  EXPECT_TRUE(pin.get());
  for (const Token& t : tokens) EXPECT_EQ(0, t.refs.load());
  // At the end the reader is answered at once, again and again.
  EXPECT_EQ(DsHandover::Next::kEnd, h.next(&s));
}

// Each way of releasing a pin that waits for a reader who does not come.
TEST(DsHandover, BlockedReceiveIsReleased) {
  struct Case {
    const char* name;
    void (*release)(DsHandover&);
    DsHandover::Receipt expected;
  };
  const Case cases[] = {
      {"discard", [](DsHandover& h) { h.set_discard(true); }, DsHandover::Receipt::kDiscarded},
      {"flush", [](DsHandover& h) { h.begin_flush(); }, DsHandover::Receipt::kFlushing},
      {"stop", [](DsHandover& h) { h.stop(); }, DsHandover::Receipt::kStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DsHandover h({add_ref, release});
    h.start();
    Token t;
    auto pin = std::async(std::launch::async, [&] { return h.receive(sample_of(&t, 0)); });
    ASSERT_TRUE(wait_blocked(h));
    c.release(h);
    ASSERT_TRUE(ready(pin));
    EXPECT_EQ(c.expected, pin.get());
    // Later samples are answered at once while the state lasts.
    Token u;
    auto again = std::async(std::launch::async, [&] { return h.receive(sample_of(&u, 1)); });
    ASSERT_TRUE(ready(again));
    EXPECT_EQ(c.expected, again.get());
    EXPECT_EQ(0, t.refs.load());
    EXPECT_EQ(0, u.refs.load());
  }
}

TEST(DsHandover, StopAndEndOfStreamWakeAWaitingReader) {
  for (bool stop : {false, true}) {
    DsHandover h({add_ref, release});
    h.start();
    DsSample s;
    auto next = std::async(std::launch::async, [&] { return h.next(&s); });
    EXPECT_EQ(std::future_status::timeout, next.wait_for(50ms));
    if (stop) {
      h.stop();
    } else {
      h.end_of_stream();
    }
    ASSERT_TRUE(ready(next));
    EXPECT_EQ(stop ? DsHandover::Next::kStopped : DsHandover::Next::kEnd, next.get());
  }
}

TEST(DsHandover, AGraphThatNeverEndsIsGivenUpThroughPoll) {
  DsHandover h({add_ref, release});
  h.start();
  std::atomic<int> polls{0};
  auto poll = [](void* c) { return ++*static_cast<std::atomic<int>*>(c) >= 3; };
  DsSample s;
  auto next = std::async(std::launch::async, [&] { return h.next(&s, 5, poll, &polls); });
  ASSERT_TRUE(ready(next));
  EXPECT_EQ(DsHandover::Next::kAborted, next.get());
  EXPECT_EQ(3, polls.load());
  // The pin is not left thinking the reader waits.
  Token t;
  auto pin = std::async(std::launch::async, [&] { return h.receive(sample_of(&t, 0)); });
  ASSERT_TRUE(wait_blocked(h));
  h.stop();
  ASSERT_TRUE(ready(pin));
}

TEST(DsHandover, FlushEndsTheEndOfStream) {
  // Reading to the end, then seeking back: the flush clears the end, and samples flow again.
  DsHandover h({add_ref, release});
  h.start();
  h.end_of_stream();
  DsSample s;
  EXPECT_EQ(DsHandover::Next::kEnd, h.next(&s));
  h.begin_flush();
  h.end_of_stream();  // ignored while flushing
  h.end_flush();
  EXPECT_FALSE(h.at_end());
  Token t;
  auto pin = std::async(std::launch::async, [&] { return h.receive(sample_of(&t, 7)); });
  auto next = std::async(std::launch::async, [&] { return h.next(&s); });
  ASSERT_TRUE(ready(next));
  EXPECT_EQ(DsHandover::Next::kSample, next.get());
  ASSERT_TRUE(ready(pin));
  EXPECT_EQ(DsHandover::Receipt::kTaken, pin.get());
  h.release_taken();
  EXPECT_EQ(0, t.refs.load());
  // A restart (stop, then run) clears the end too.
  h.end_of_stream();
  h.stop();
  h.start();
  EXPECT_FALSE(h.at_end());
}

TEST(DsHandover, DiscardGivesBackTheTakenSampleAndSegmentsShiftTimes) {
  DsHandover h({add_ref, release});
  h.start();
  h.new_segment(5000, 90000);
  Token t;
  auto pin = std::async(std::launch::async, [&] { return h.receive(sample_of(&t, 100)); });
  DsSample s;
  ASSERT_EQ(DsHandover::Next::kSample, h.next(&s));
  ASSERT_TRUE(ready(pin));
  EXPECT_EQ(5100, s.start);
  EXPECT_EQ(5110, s.stop);
  int64_t start, stop;
  h.segment(&start, &stop);
  EXPECT_EQ(5000, start);
  EXPECT_EQ(90000, stop);
  EXPECT_EQ(1, t.refs.load());
  h.set_discard(true);
  EXPECT_EQ(0, t.refs.load());
  h.set_discard(false);
  EXPECT_EQ(0, t.refs.load());
}

}  // namespace
