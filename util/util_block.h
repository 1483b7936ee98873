// Owner of one utilmalloc block, and the checked 64-bit size helpers used to size buffers before asking
// for them.
#pragma once

#include <cstdint>
#include <new>

#include "util/utilmalloc.h"

// The largest request utilmalloc can satisfy.
constexpr uint64_t kUtilMaxBlock = 0xFFFFFFBFu;

// a × b × c as a 64-bit size, or UINT64_MAX when it overflows 64 bits (operands are sizes, so any
// product beyond the allocator's range is as unusable as an overflow).
inline uint64_t UtilSizeProduct(uint64_t a, uint64_t b, uint64_t c = 1) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  uint64_t ab = a * b;
  if (ab != 0 && c > UINT64_MAX / ab) return UINT64_MAX;
  return ab * c;
}

// A block of memory from utilmalloc, freed when the owner goes. Empty when the size is 0, beyond the
// allocator's range, or memory ran out.
template <typename T>
class UtilBlock {
 public:
  UtilBlock() = default;
  explicit UtilBlock(uint64_t count) { reset(count); }
  ~UtilBlock() { utilfree(p_); }
  UtilBlock(const UtilBlock&) = delete;
  UtilBlock& operator=(const UtilBlock&) = delete;
  UtilBlock(UtilBlock&& o) noexcept : p_(o.p_), n_(o.n_) { o.p_ = nullptr; o.n_ = 0; }
  UtilBlock& operator=(UtilBlock&& o) noexcept {
    if (this != &o) { utilfree(p_); p_ = o.p_; n_ = o.n_; o.p_ = nullptr; o.n_ = 0; }
    return *this;
  }
  // Replaces the block by one of count elements (contents undefined); false when none could be had.
  bool reset(uint64_t count) {
    utilfree(p_);
    p_ = nullptr;
    n_ = 0;
    uint64_t bytes = UtilSizeProduct(count, sizeof(T));
    if (bytes == 0 || bytes > kUtilMaxBlock) return false;
    p_ = static_cast<T*>(utilmalloc(static_cast<uint32_t>(bytes)));
    if (p_) n_ = count;
    return p_ != nullptr;
  }
  T* get() const { return p_; }
  uint64_t count() const { return n_; }
  T& operator[](uint64_t i) const { return p_[i]; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
  uint64_t n_ = 0;
};

// A record of type T in a utilmalloc block, value-initialised; null when memory ran out. Release it
// with UtilDelete.
template <typename T>
T* UtilNew() {
  void* p = utilmalloc(sizeof(T));
  return p ? new (p) T() : nullptr;
}

template <typename T>
void UtilDelete(T* p) {
  if (!p) return;
  p->~T();
  utilfree(p);
}
