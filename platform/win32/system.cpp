// Windows private heap, clock sources, profile keys, debug output and sleep behind the platform interface.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>

#include "platform/platform.h"

namespace {
// The private heap, created on first use. Blocks are over-allocated and aligned to 32 bytes; the word
// just below the aligned address holds the offset back to the start of the heap block.
std::atomic<HANDLE> g_heap{nullptr};

HANDLE heap() {
  HANDLE h = g_heap.load(std::memory_order_acquire);
  if (h) return h;
  HANDLE created = HeapCreate(0, 0, 0);
  if (!created) return nullptr;
  HANDLE expected = nullptr;
  if (!g_heap.compare_exchange_strong(expected, created)) {
    HeapDestroy(created);
    return expected;
  }
  return created;
}
}  // namespace

void* plat_heap_alloc(size_t size) {
  if (size > 0x7FFFFFC0u) return nullptr;
  HANDLE h = heap();
  if (!h) return nullptr;
  char* raw = static_cast<char*>(HeapAlloc(h, 0, size + 32));
  if (!raw) return nullptr;
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 32) & ~static_cast<uintptr_t>(31);
  reinterpret_cast<uint32_t*>(aligned)[-1] = static_cast<uint32_t>(aligned - reinterpret_cast<uintptr_t>(raw));
  return reinterpret_cast<void*>(aligned);
}

void plat_heap_free(void* block) {
  if (!block) return;
  char* p = static_cast<char*>(block);
  HeapFree(heap(), 0, p - reinterpret_cast<uint32_t*>(p)[-1]);
}

namespace {
bool system_frequency(uint64_t* f) {
  LARGE_INTEGER q;
  if (!QueryPerformanceFrequency(&q) || q.QuadPart == 0) return false;
  *f = static_cast<uint64_t>(q.QuadPart);
  return true;
}
uint64_t system_counter() {
  LARGE_INTEGER q;
  QueryPerformanceCounter(&q);
  return static_cast<uint64_t>(q.QuadPart);
}
uint32_t system_ticks() { return GetTickCount(); }
uint32_t system_time() { return timeGetTime(); }

const PlatClock kSystemClock = {system_frequency, system_counter, system_ticks, system_time};
std::atomic<const PlatClock*> g_clock{&kSystemClock};
}  // namespace

const PlatClock* plat_clock() { return g_clock.load(std::memory_order_acquire); }
void plat_clock_set(const PlatClock* clock) {
  g_clock.store(clock ? clock : &kSystemClock, std::memory_order_release);
}

int plat_profile_int(const char* section, const char* key, int default_value) {
  return static_cast<int>(GetProfileIntA(section, key, default_value));
}

uint32_t plat_profile_string(const char* section, const char* key, const char* default_value,
                             char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  return GetProfileStringA(section, key, default_value ? default_value : "", buffer, size);
}

void plat_debug_out(const char* text) {
  if (text) OutputDebugStringA(text);
}

void plat_sleep(uint32_t milliseconds) { Sleep(milliseconds); }
