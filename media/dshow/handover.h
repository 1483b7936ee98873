// The hand-over of media samples from a streaming thread (the sink pin's receive) to the reading thread:
// at most one sample outstanding, the pin waits until the reader asks and the reader waits until the
// pin delivers; flush, stop, discard and end of stream release whichever side is waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// One sample as the pin hands it over. token is the platform's sample object, kept alive with a
// reference from receive until the reader takes the next one (or gives it back); data and length stay
// valid that long.
struct DsSample {
  void* token = nullptr;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int64_t start = 0;  // 100 ns units, shifted by the segment start
  int64_t stop = 0;
  bool has_times = false;
  bool type_changed = false;  // the sample brings a new media type
};

// How the hand-over keeps a token alive (AddRef/Release of a media sample).
struct DsSampleRefs {
  void (*add_ref)(void* token);
  void (*release)(void* token);
};

class DsHandover {
 public:
  enum class Receipt { kTaken, kFlushing, kStopped, kDiscarded };
  enum class Next { kSample, kEnd, kStopped, kAborted };

  explicit DsHandover(DsSampleRefs refs) : refs_(refs) {}
  ~DsHandover();
  DsHandover(const DsHandover&) = delete;
  DsHandover& operator=(const DsHandover&) = delete;

  // ---- Streaming side (the pin, on the graph's threads) ----
  // Hands a sample over: returns at once while stopped, flushing or discarding; otherwise waits (without
  // a time limit) until the reader asks for a sample, or until stop, flush or discard release it.
  Receipt receive(const DsSample& sample);
  // End of stream: the reader gets no more samples until a flush or a restart. Ignored while flushing.
  void end_of_stream();
  // Flushing: a blocked receive returns, later ones return at once, until end_flush. end_flush also
  // clears end of stream and drops a sample handed over but not yet taken (stale after a seek).
  void begin_flush();
  void end_flush();
  // The segment that following samples belong to (their times are shifted by its start).
  void new_segment(int64_t start, int64_t stop);

  // ---- Filter state (any thread) ----
  // Stopped: releases a blocked receive and a waiting reader; receive is refused until start.
  void stop();
  // Paused or running. Coming out of the stopped state clears end of stream and stale samples.
  void start();

  // ---- Reading side (one thread) ----
  // Gives back the sample taken last, then waits for the next one. While waiting, poll(context) is called
  // every slice_ms milliseconds (when poll is not null); a true answer gives up with kAborted (a graph
  // error that will never bring end of stream). kEnd after end of stream, kStopped while stopped.
  Next next(DsSample* out, uint32_t slice_ms = 50, bool (*poll)(void*) = nullptr, void* context = nullptr);
  // Discard mode: while on, receive drops samples at once; switching it on gives back the sample taken
  // last and any sample handed over but not taken, and releases a blocked receive.
  void set_discard(bool on);
  // Gives back the sample taken last (before the graph goes away).
  void release_taken();
  void segment(int64_t* start, int64_t* stop) const;

  // For tests: whether the pin is blocked in receive waiting for the reader.
  bool pin_waiting() const;
  bool at_end() const;

 private:
  void drop_pending_locked();

  DsSampleRefs refs_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  DsSample pending_;        // handed over, not yet taken
  bool pending_ready_ = false;
  DsSample taken_;          // owned by the reader until its next call
  bool reader_wants_ = false;
  bool pin_waiting_ = false;
  bool eos_ = false;
  bool flushing_ = false;
  bool stopped_ = true;
  bool discard_ = false;
  int64_t segment_start_ = 0;
  int64_t segment_stop_ = 0;
};
