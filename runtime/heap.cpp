// The runtime's private-heap allocation with per-movie memory accounting.
#include "runtime/heap.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/movie.h"

namespace {
// Every block carries its requested size in a 32-byte prefix, so the alignment of the heap is kept
// and a release knows how much to take off the account.
constexpr size_t kPrefix = 32;
}  // namespace

void heap_account(VexilMovie* movie, int64_t delta) {
  if (!movie) return;
  int64_t used = static_cast<int64_t>(movie->memory_used) + delta;
  if (used < 0) used = 0;
  if (used > 0xFFFFFFFF) used = 0xFFFFFFFF;
  movie->memory_used = static_cast<uint32_t>(used);
  if (movie->memory_used > movie->memory_peak) movie->memory_peak = movie->memory_used;
}

void* heap_alloc(VexilMovie* movie, uint64_t size) {
  if (size > VEXIL_HEAP_MAX_BLOCK) return nullptr;
  uint8_t* raw = static_cast<uint8_t*>(plat_heap_alloc(static_cast<size_t>(size) + kPrefix));
  if (!raw) return nullptr;
  memcpy(raw, &size, sizeof size);
  heap_account(movie, static_cast<int64_t>(size));
  return raw + kPrefix;
}

uint64_t heap_block_size(const void* block) {
  if (!block) return 0;
  uint64_t size;
  memcpy(&size, static_cast<const uint8_t*>(block) - kPrefix, sizeof size);
  return size;
}

void heap_free(VexilMovie* movie, void* block) {
  if (!block) return;
  heap_account(movie, -static_cast<int64_t>(heap_block_size(block)));
  plat_heap_free(static_cast<uint8_t*>(block) - kPrefix);
}
