// Owned blocks of the library allocator for the kit's working buffers, sized in 64 bits and refused
// rather than truncated when they do not fit.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "util/utilmalloc.h"

struct KitFree {
  void operator()(void* p) const { utilfree(p); }
};

template <class T>
using KitBuffer = std::unique_ptr<T[], KitFree>;

// count elements of T, zero-filled; null when count is 0, the size passes 1 GiB or memory runs out.
template <class T>
KitBuffer<T> kit_alloc(uint64_t count) {
  constexpr uint64_t kLimit = uint64_t(1) << 30;
  if (count == 0 || count > kLimit / sizeof(T)) return KitBuffer<T>();
  const uint64_t bytes = count * sizeof(T);
  void* p = utilmalloc(static_cast<uint32_t>(bytes));
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return KitBuffer<T>(static_cast<T*>(p));
}
