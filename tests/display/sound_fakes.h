// Shared pieces of the sound driver tests: a track set up the way the runtime does, a debug-text
// capture, and a fake clock that the drivers' sleeps move.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/timer.h"
#include "runtime/debug.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"
#include "support/fake_clock.h"

namespace soundtest {

// The clock the fake devices' sleep moves; set by ClockedTest.
inline testkit::FakeClock*& clock_ptr() {
  static testkit::FakeClock* c = nullptr;
  return c;
}
inline void fake_sleep(uint32_t ms) {
  if (clock_ptr()) clock_ptr()->advance_ms(ms ? ms : 1);
}

// A track with a PCM ring, as VexilOpen leaves it before the driver's open.
struct TrackFixture {
  std::vector<uint8_t> ring;
  VexilTrack t{};
  TrackFixture(uint32_t rate, bool is16, bool stereo, uint32_t ring_size = 65536) : ring(ring_size) {
    std::memset(&t, 0, sizeof(t));
    t.ring_base = ring.data();
    t.ring_end = ring.data() + ring.size();
    t.play_pos = t.write_pos = t.ring_base;
    t.play_rate = rate;
    t.is_16bit = is16;
    t.is_stereo = stereo;
    t.bytes_per_second = rate * (stereo ? 2 : 1) * (is16 ? 2 : 1);
    t.pcm_size = ring_size;
    std::memset(ring.data(), is16 ? 0 : 0x80, ring.size());
  }
  // Appends bytes to the ring the way the decoder does.
  void put(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
      *t.write_pos++ = b;
      if (t.write_pos == t.ring_end) t.write_pos = t.ring_base;
    }
    vexil_track_queue_add(&t, static_cast<uint32_t>(bytes.size()));
  }
  // n bytes counting up from first (mod 251, never the silence bytes 0 or 0x80 except by chance of
  // the pattern: 1..251).
  static std::vector<uint8_t> pattern(uint32_t n, uint32_t first = 0) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(1 + (first + i) % 251);
    return v;
  }
};

// Collects debug texts with the debug switch forced on.
struct DebugCapture {
  static std::string& text() {
    static std::string s;
    return s;
  }
  static void sink(const char* s) { text() += s; }
  DebugCapture() {
    text().clear();
    debug_force(1);
    debug_set_sink(sink);
  }
  ~DebugCapture() {
    debug_set_sink(nullptr);
    debug_reset();
  }
};

}  // namespace soundtest
