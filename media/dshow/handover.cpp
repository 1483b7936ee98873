// The sample hand-over between the sink pin's streaming thread and the reading thread.
#include "media/dshow/handover.h"

#include <chrono>

namespace {

// Releases the token's reference if there is one, then empties the slot, so a second call on the
// same slot releases nothing.
void give_back(const DsSampleRefs& refs, DsSample* s) {
  if (s->token && refs.release) refs.release(s->token);
  *s = DsSample();
}

}  // namespace

DsHandover::~DsHandover() {
  give_back(refs_, &taken_);
  give_back(refs_, &pending_);
}

void DsHandover::drop_pending_locked() {
  if (pending_ready_) give_back(refs_, &pending_);
  pending_ready_ = false;
}

// Stop, flush and discard are checked again on every wake-up before the reader's request, so a pin
// blocked here leaves as soon as any of them is set. pin_waiting_ is true only while it sleeps.
DsHandover::Receipt DsHandover::receive(const DsSample& sample) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopped_) return Receipt::kStopped;
    if (flushing_) return Receipt::kFlushing;
    if (discard_) return Receipt::kDiscarded;
    if (reader_wants_) break;
    pin_waiting_ = true;
    changed_.wait(lock);
    pin_waiting_ = false;
  }
  reader_wants_ = false;
  // Replacing any sample still pending keeps at most one outstanding.
  drop_pending_locked();
  pending_ = sample;
  // Times move into the segment. For example, a segment starting at 20,000,000 and a sample start
  // of 0 give 20,000,000. The shift is applied even when has_times is false.
  pending_.start += segment_start_;
  pending_.stop += segment_start_;
  // The added reference keeps data valid after Receive returns upstream. It is dropped when the
  // reader takes its next sample, on discard, or in the destructor.
  if (pending_.token && refs_.add_ref) refs_.add_ref(pending_.token);
  pending_ready_ = true;
  changed_.notify_all();
  return Receipt::kTaken;
}

void DsHandover::end_of_stream() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A flush ends with end_flush clearing end of stream, so marking it now would be undone anyway.
  if (flushing_) return;
  eos_ = true;
  changed_.notify_all();
}

void DsHandover::begin_flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  flushing_ = true;
  changed_.notify_all();
}

void DsHandover::end_flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  flushing_ = false;
  // Samples and end of stream from before a flush belong to the old position.
  eos_ = false;
  drop_pending_locked();
  changed_.notify_all();
}

void DsHandover::new_segment(int64_t start, int64_t stop) {
  std::lock_guard<std::mutex> lock(mutex_);
  segment_start_ = start;
  segment_stop_ = stop;
}

void DsHandover::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

void DsHandover::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only leaving the stopped state resets; going from paused to running keeps a pending sample.
  if (!stopped_) return;
  stopped_ = false;
  eos_ = false;
  drop_pending_locked();
  changed_.notify_all();
}

DsHandover::Next DsHandover::next(DsSample* out, uint32_t slice_ms, bool (*poll)(void*), void* context) {
  *out = DsSample();
  // The previous sample is released before the mutex is taken, so the platform's Release runs
  // without the lock.
  release_taken();
  std::unique_lock<std::mutex> lock(mutex_);
  // Wakes a pin blocked in receive so it can hand its sample over.
  reader_wants_ = true;
  changed_.notify_all();
  for (;;) {
    if (pending_ready_) {
      taken_ = pending_;
      pending_ = DsSample();
      pending_ready_ = false;
      *out = taken_;
      return Next::kSample;
    }
    // Checked after pending_ready_, so a sample handed over before end of stream is still returned
    // first.
    if (eos_ || stopped_) {
      reader_wants_ = false;
      return eos_ ? Next::kEnd : Next::kStopped;
    }
    if (!poll) {
      changed_.wait(lock);
      continue;
    }
    // A notify only loops back to recheck. Poll runs only after a full slice without news, and
    // without the lock so the pin is not held up. A sample that arrived during poll wins over
    // giving up.
    if (changed_.wait_for(lock, std::chrono::milliseconds(slice_ms)) == std::cv_status::timeout) {
      lock.unlock();
      const bool give_up = poll(context);
      lock.lock();
      if (give_up && !pending_ready_) {
        reader_wants_ = false;
        return Next::kAborted;
      }
    }
  }
}

// The old taken sample is released after the mutex is dropped. Clearing reader_wants_ means that
// once discard is off again, the pin waits for a fresh next call.
void DsHandover::set_discard(bool on) {
  DsSample old_taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    discard_ = on;
    if (on) {
      old_taken = taken_;
      taken_ = DsSample();
      drop_pending_locked();
      reader_wants_ = false;
    }
    changed_.notify_all();
  }
  give_back(refs_, &old_taken);
}

void DsHandover::release_taken() {
  DsSample old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = taken_;
    taken_ = DsSample();
  }
  give_back(refs_, &old);
}

void DsHandover::segment(int64_t* start, int64_t* stop) const {
  std::lock_guard<std::mutex> lock(mutex_);
  *start = segment_start_;
  *stop = segment_stop_;
}

bool DsHandover::pin_waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pin_waiting_;
}

bool DsHandover::at_end() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return eos_;
}
