// The four Huffman trees of a movie: building them from the stored tree data, and decoding symbols.
#pragma once

#include <cstdint>

// Size of the fixed part of a tree block (lookup tables, marker, recent-value records); the four node
// areas follow it, so a block takes VEXIL_TREE_FIXED_SIZE plus the four node sizes.
constexpr uint32_t VEXIL_TREE_FIXED_SIZE = 53352;
// Work space trees_build needs: two byte-tree areas of 2048 bytes.
constexpr uint32_t VEXIL_TREE_WORK_SIZE = 4096;

// Builds the four trees stored in data[0..data_size) into block, which holds VEXIL_TREE_FIXED_SIZE plus
// the sum of node_sizes bytes, 32-byte aligned. Never reads past data_size nor writes past the block or
// the work space. Returns false for tree data that cannot be built (a tree needing more cells than its
// area, no free leaf marker, data running out).
bool trees_build(const uint8_t* data, uint32_t data_size, const uint32_t node_sizes[4], void* block,
                 void* work);
