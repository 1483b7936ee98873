// POSIX heap, clock sources, debug output and sleep behind the platform interface.
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

void* plat_heap_alloc(size_t size) {
  // A zero size asks for one byte, so a successful call never returns null.
  if (size == 0) size = 1;
  // Requests above 2^31 bytes return null, as the interface allows for sizes it cannot serve.
  if (size > (static_cast<size_t>(1) << 31)) return nullptr;
  void* p = nullptr;
  if (posix_memalign(&p, 32, size) != 0) return nullptr;
  return p;
}

void plat_heap_free(void* block) { free(block); }

namespace {
uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Nanoseconds from an unspecified start, which is why system_frequency reports 10^9 ticks per
  // second.
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
bool system_frequency(uint64_t* f) {
  *f = 1000000000u;
  return true;
}
uint64_t system_counter() { return monotonic_ns(); }
// Monotonic milliseconds truncated to 32 bits, so they wrap at 2^32; the same function serves as
// tick_count and system_time.
uint32_t system_ticks() { return static_cast<uint32_t>(monotonic_ns() / 1000000u); }

const PlatClock kSystemClock = {system_frequency, system_counter, system_ticks, system_ticks};
std::atomic<const PlatClock*> g_clock{&kSystemClock};
}  // namespace

const PlatClock* plat_clock() { return g_clock.load(std::memory_order_acquire); }
void plat_clock_set(const PlatClock* clock) {
  g_clock.store(clock ? clock : &kSystemClock, std::memory_order_release);
}

void plat_debug_out(const char* text) {
  if (text) fputs(text, stderr);
}

void plat_sleep(uint32_t milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // When nanosleep is interrupted it writes the time left into ts, so the next pass sleeps only
  // the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}
