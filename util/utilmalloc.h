// The library allocator: 32-byte aligned blocks with a small tagged header, for every record and buffer
// of the utility library.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

extern "C" {

// A block of at least size bytes, 32-byte aligned, contents undefined. Null for size 0, for sizes whose
// header would not fit in 32 bits (0xFFFFFFC0 and above) and when memory runs out. Any thread.
void* VEXIL_API utilmalloc(uint32_t size);

// Frees a block from utilmalloc; null is ignored. A pointer whose header does not carry the allocator's
// tag (not 32-byte aligned, kind byte not 0, distance outside 33..64) is left alone rather than freed.
void VEXIL_API utilfree(void* block);

}  // extern "C"
