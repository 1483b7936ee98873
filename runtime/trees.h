// The four Huffman trees of a movie: building them from the stored tree data, and decoding symbols.
#pragma once

#include <cstdint>

#include "runtime/bitreader.h"

// Size of the fixed part of a tree block (lookup tables, marker, recent-value records); the four node
// areas follow it, so a block takes VEXIL_TREE_FIXED_SIZE plus the four node sizes.
constexpr uint32_t VEXIL_TREE_FIXED_SIZE = 53352;
// Work space trees_build needs: two byte-tree areas of 2048 bytes.
constexpr uint32_t VEXIL_TREE_WORK_SIZE = 4096;

// Layout of a tree block, in 32-bit words from its start (the block is an array of uint32_t):
//   lookup tables: tree k (0..2) at k * 4096, 4096 entries; tree 3 at 12288, 1024 entries. An entry is
//     (cell index << 4) | bits consumed; the cell index counts words from the block's start.
//   marker: the leaf marker (low 16 bits).
//   node sizes: the four declared node-area sizes in bytes.
//   recent records: per tree four words: the reset cell (upper half the reset value handed out, lower
//     half the stored value it stands for: 0, or an absent tree's stand-in value), then the cell indices
//     of recent-value slots 0..2.
//   present: bit k set when tree k is present.
//   stand-in cells: one leaf cell per tree, used as the only cell of an absent tree.
//   node areas: from VEXIL_TREE_FIXED_SIZE on, tree k's area starts at the sum of the earlier areas'
//     sizes rounded down to whole cells and holds node_size[k] / 4 cells.
// A cell is a leaf exactly when its low half differs from the marker. A leaf's low half is its stored
// value and its upper half the value handed out (palette matching rewrites upper halves from low halves).
// Recent-value cells (recent leaves and spare cells) hold a whole decoded cell: the stored value the
// slot stands for in the low half, which the move-to-front compares, and its handed-out value in the
// upper half; they start each frame as the reset cell. Stored values are never the marker, so these
// cells stay leaves whatever they hold. Other leaves never change after building.
// An inner cell's upper half is the distance to its 1-child in units of 8 bytes (two cells); its 0-child
// is the next cell. Every child of every inner cell lies inside the tree's own area.
constexpr uint32_t VEXIL_TREE_LOOKUP_WORD = 0;
constexpr uint32_t VEXIL_TREE_MARKER_WORD = 13312;
constexpr uint32_t VEXIL_TREE_SIZES_WORD = 13313;
constexpr uint32_t VEXIL_TREE_RECENT_WORD = 13317;
constexpr uint32_t VEXIL_TREE_PRESENT_WORD = 13333;
constexpr uint32_t VEXIL_TREE_STANDIN_WORD = 13334;
constexpr uint32_t VEXIL_TREE_AREA_WORD = 13338;
static_assert(VEXIL_TREE_AREA_WORD * 4 == VEXIL_TREE_FIXED_SIZE, "fixed part of the tree block");

// Builds the four trees stored in data[0..data_size) into block, which holds VEXIL_TREE_FIXED_SIZE plus
// the sum of node_sizes bytes, 32-byte aligned. Never reads past data_size nor writes past the block or
// the work space (VEXIL_TREE_WORK_SIZE bytes, 4-byte aligned). Returns false for tree data that cannot
// be built (a tree needing more cells than its area, a byte tree of more than 512 cells, a missing end
// bit, no free leaf marker, data running out, a block too large for 28-bit cell indices); the block's
// contents are then unspecified and must not be decoded with.
bool trees_build(const uint8_t* data, uint32_t data_size, const uint32_t node_sizes[4], void* block,
                 void* work);

// Writes each tree's reset cell into its three recent-value cells. Call at the start of every frame's
// video decoding.
void trees_reset_recent(void* block);

// The node area of tree k: first cell (word index from the block's start) and number of cells.
void trees_area(const void* block, unsigned k, uint32_t* first_cell, uint32_t* cell_count);

// Sets the value tree k's recent-value slots hand out before any symbol filled them (takes effect at
// the next trees_reset_recent); the stored value they stand for stays as it is.
inline void trees_set_reset(void* block, unsigned k, uint32_t value) {
  uint32_t& cell = static_cast<uint32_t*>(block)[VEXIL_TREE_RECENT_WORD + (k & 3) * 4];
  cell = (cell & 0xFFFF) | (value & 0xFFFF) << 16;
}

// Decodes the next 16-bit symbol of tree k (0..3) from br and updates the tree's recent values, which
// move to front on stored values (so a palette map that sends several colours to one keeps the slots
// in step with the encoder's) and hand out the mapped ones. An absent tree yields its reset value (0
// unless palette matching set it) and consumes no bits. Whatever the bits, it reads only inside the
// block and inside the reader's window.
inline uint32_t trees_decode(void* block, unsigned k, VexilBitReader* br) {
  uint32_t* w = static_cast<uint32_t*>(block);
  k &= 3;
  const unsigned bits = k == 3 ? 10 : 12;
  const uint32_t marker = w[VEXIL_TREE_MARKER_WORD];
  const uint32_t e = w[VEXIL_TREE_LOOKUP_WORD + k * 4096 + bits_peek(br, bits)];
  bits_skip(br, e & 15);
  uint32_t idx = e >> 4;
  uint32_t c = w[idx];
  while ((c & 0xFFFF) == marker) {
    idx += bits_read_bit(br) ? (c >> 16) << 1 : 1;
    c = w[idx];
  }
  const uint32_t* slot = w + VEXIL_TREE_RECENT_WORD + k * 4 + 1;
  uint32_t* s0 = w + slot[0];
  if (((*s0 ^ c) & 0xFFFF) != 0) {
    uint32_t* s1 = w + slot[1];
    uint32_t* s2 = w + slot[2];
    *s2 = *s1;
    *s1 = *s0;
    *s0 = c;
  }
  return c >> 16;
}
