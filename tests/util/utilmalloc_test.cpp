// The library allocator: alignment, the tagged header before each block, refused sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/utilmalloc.h"

TEST(UtilMalloc, BlocksAreAlignedAndCarryTheirHeader) {
  std::vector<void*> blocks;
  for (uint32_t size : {1u, 7u, 31u, 32u, 33u, 100u, 4096u, 65537u}) {
    auto* p = static_cast<uint8_t*>(utilmalloc(size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << size;
    EXPECT_GE(p[-1], 33) << size;
    EXPECT_LE(p[-1], 64) << size;
    EXPECT_EQ(p[-2], 0) << size;
    std::memset(p, 0xA5, size);  // the whole block is ours (ASan checks the bounds)
    blocks.push_back(p);
  }
  for (void* p : blocks) utilfree(p);
}

TEST(UtilMalloc, RefusesZeroAndSizesWhoseHeaderWouldOverflow) {
  for (uint32_t size : {0u, 0xFFFFFFFFu, 0xFFFFFFC0u, 0xFFFFFFF0u}) EXPECT_EQ(utilmalloc(size), nullptr) << size;
  utilfree(nullptr);
}

TEST(UtilMalloc, FreeLeavesForeignPointersAlone) {
  alignas(32) static uint8_t not_ours[96] = {};
  not_ours[31] = 200;  // distance byte outside 33..64
  utilfree(not_ours + 32);
  not_ours[31] = 40;
  not_ours[30] = 1;  // kind byte not 0
  utilfree(not_ours + 32);
  utilfree(not_ours + 33);  // not aligned
}
