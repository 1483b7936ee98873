// The library allocator on the platform heap: n + 64 bytes per request, the caller's block at the first
// multiple of 32 lying at least 33 bytes into the heap block, preceded by its distance and a kind byte.
#include "util/utilmalloc.h"

#include <cstddef>

#include "platform/platform.h"

namespace {
constexpr uint32_t kOverhead = 64;
constexpr uint8_t kKindHeap = 0;
}  // namespace

extern "C" void* VEXIL_API utilmalloc(uint32_t size) {
  if (size == 0 || size > UINT32_MAX - kOverhead) return nullptr;
  auto* raw = static_cast<uint8_t*>(plat_heap_alloc(static_cast<size_t>(size) + kOverhead));
  if (!raw) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t user = (start + 33 + 31) & ~static_cast<uintptr_t>(31);
  uint8_t distance = static_cast<uint8_t>(user - start);  // 33..64
  uint8_t* block = raw + distance;
  block[-1] = distance;
  block[-2] = kKindHeap;
  return block;
}

extern "C" void VEXIL_API utilfree(void* block) {
  if (!block) return;
  auto* p = static_cast<uint8_t*>(block);
  uint8_t distance = p[-1];
  if ((reinterpret_cast<uintptr_t>(p) & 31) != 0 || p[-2] != kKindHeap || distance < 33 || distance > 64)
    return;
  plat_heap_free(p - distance);
}
