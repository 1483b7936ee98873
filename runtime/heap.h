// The runtime's private-heap allocation with per-movie memory accounting.
#pragma once

#include <cstddef>
#include <cstdint>

struct VexilMovie;

// Largest single block the runtime asks for; larger requests fail without reaching the heap.
constexpr uint64_t VEXIL_HEAP_MAX_BLOCK = 0x7FFFFF00u;

// A 32-byte aligned block of size bytes from the private heap (contents undefined), or null. The
// requested size is added to movie->memory_used and memory_peak follows it; movie may be null for
// blocks that belong to no movie. Sizes above VEXIL_HEAP_MAX_BLOCK fail.
void* heap_alloc(VexilMovie* movie, uint64_t size);
// Releases a block from heap_alloc and takes its size off movie->memory_used. Null is allowed.
void heap_free(VexilMovie* movie, void* block);
// The size a block was requested with (0 for null).
uint64_t heap_block_size(const void* block);
// Counts memory the movie did not allocate itself (its record, a shared work area) the same way.
void heap_account(VexilMovie* movie, int64_t delta);
