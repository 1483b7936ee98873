// The four Huffman trees of a movie: building them from the stored tree data, and decoding symbols.
#include "runtime/trees.h"

#include <cstring>

namespace {

constexpr uint32_t kBottom = 0xFFFFFFFFu;      // bottom of the pending-node stack: the root is complete
constexpr uint32_t kByteTreeCells = 2048 / 4;  // one byte-tree area of the work space
constexpr uint32_t kByteLeaf = 0x80000000u;    // byte-tree leaf: value with the top bit set
constexpr uint32_t kNoCell = 0xFFFFFFFFu;
// While building, a 16-bit tree's leaf cell is value << 16 (low half 0) and an inner cell is
// distance << 16 | kInnerTag; the final pass turns low halves into the stored value or the marker.
constexpr uint32_t kInnerTag = 1;

// Reads a byte tree (pre-order, then its 0 end bit) into cells[0..512). Pending inner nodes form a
// stack linked through their own cells until their 1-child's position is known.
bool read_byte_tree(VexilBitReader* br, uint32_t* cells) {
  uint32_t n = 0;
  uint32_t top = kBottom;
  for (;;) {
    if (n >= kByteTreeCells) return false;
    if (bits_read_bit(br)) {
      cells[n] = top;
      top = n++;
      continue;
    }
    cells[n++] = kByteLeaf | bits_read(br, 8);
    if (top == kBottom) break;
    const uint32_t p = top;
    top = cells[p];
    cells[p] = (n - p) * 4;
  }
  return bits_read_bit(br) == 0;
}

// Walks a built byte tree with stream bits; every distance was written by read_byte_tree and points
// forward inside the tree.
uint32_t walk_byte_tree(VexilBitReader* br, const uint32_t* cells) {
  uint32_t i = 0;
  while (!(cells[i] & kByteLeaf)) i += bits_read_bit(br) ? cells[i] / 4 : 1;
  return cells[i] & 0xFF;
}

// Reads 16-bit tree k into its area (cells[0..cap)). Records the slot cells (block-relative through
// base) and whether the tree is present.
bool read_tree(VexilBitReader* br, uint32_t* cells, uint32_t cap, uint32_t base, uint32_t* work,
               uint32_t slots[3], bool* present) {
  *present = bits_read_bit(br) != 0;
  if (!*present) return true;
  uint32_t* lo_tree = work;
  uint32_t* hi_tree = work + kByteTreeCells;
  const bool has_lo = bits_read_bit(br) != 0;
  if (has_lo && !read_byte_tree(br, lo_tree)) return false;
  const bool has_hi = bits_read_bit(br) != 0;
  if (has_hi && !read_byte_tree(br, hi_tree)) return false;
  uint32_t recent[3];
  for (uint32_t& r : recent) {
    r = bits_read(br, 8);
    r |= bits_read(br, 8) << 8;
  }
  uint32_t slot_cell[3] = {kNoCell, kNoCell, kNoCell};

  uint32_t n = 0;
  uint32_t top = kBottom;
  for (;;) {
    if (n >= cap) return false;
    if (bits_read_bit(br)) {
      cells[n] = top;
      top = n++;
      continue;
    }
    const uint32_t lo = has_lo ? walk_byte_tree(br, lo_tree) : 0;
    const uint32_t hi = has_hi ? walk_byte_tree(br, hi_tree) : 0;
    const uint32_t v = lo | hi << 8;
    int slot = v == recent[0] ? 0 : v == recent[1] ? 1 : v == recent[2] ? 2 : -1;
    if (slot >= 0) {
      cells[n] = 0;
      slot_cell[slot] = n;  // the last matching leaf wins; earlier ones keep value 0
    } else {
      cells[n] = v << 16;
    }
    ++n;
    if (top == kBottom) break;
    const uint32_t p = top;
    top = cells[p];
    const uint32_t pairs = (n - p) / 2;  // n - p is even: one cell plus a complete 0-subtree
    if (pairs > 0xFFFF) return false;
    cells[p] = pairs << 16 | kInnerTag;
  }
  if (bits_read_bit(br) != 0) return false;
  for (int s = 0; s < 3; ++s) {
    if (slot_cell[s] != kNoCell) continue;
    if (n >= cap) return false;
    cells[n] = 0;
    slot_cell[s] = n++;
  }
  for (int s = 0; s < 3; ++s) slots[s] = base + slot_cell[s];
  return true;
}

// Fills the entries of a lookup table whose low `depth` bits equal prefix, walking from cell idx.
void fill_lookup(uint32_t* w, uint32_t* table, unsigned bits, uint32_t marker, uint32_t idx,
                 unsigned depth, uint32_t prefix) {
  const uint32_t c = w[idx];
  if ((c & 0xFFFF) != marker || depth == bits) {
    for (uint32_t i = prefix; i < (1u << bits); i += 1u << depth) table[i] = idx << 4 | depth;
    return;
  }
  fill_lookup(w, table, bits, marker, idx + 1, depth + 1, prefix);
  fill_lookup(w, table, bits, marker, idx + ((c >> 16) << 1), depth + 1, prefix | 1u << depth);
}

uint32_t area_start_word(const uint32_t* sizes, unsigned k) {
  uint32_t start = VEXIL_TREE_AREA_WORD;
  for (unsigned j = 0; j < k; ++j) start += sizes[j] / 4;
  return start;
}

}  // namespace

void trees_area(const void* block, unsigned k, uint32_t* first_cell, uint32_t* cell_count) {
  const uint32_t* sizes = static_cast<const uint32_t*>(block) + VEXIL_TREE_SIZES_WORD;
  k &= 3;
  *first_cell = area_start_word(sizes, k);
  *cell_count = sizes[k] / 4;
}

bool trees_build(const uint8_t* data, uint32_t data_size, const uint32_t node_sizes[4], void* block,
                 void* work) {
  uint32_t* w = static_cast<uint32_t*>(block);
  uint32_t* work_cells = static_cast<uint32_t*>(work);

  // Cell indices live in 28 bits of a lookup entry; a block that large is refused outright.
  uint64_t total_words = VEXIL_TREE_AREA_WORD;
  for (int k = 0; k < 4; ++k) total_words += node_sizes[k] / 4;
  if (total_words >= (1u << 28)) return false;

  memset(w, 0, size_t(total_words) * 4);
  for (int k = 0; k < 4; ++k) w[VEXIL_TREE_SIZES_WORD + k] = node_sizes[k];

  VexilBitReader br;
  bits_init(&br, data, data_size, 0);
  uint32_t present_bits = 0;
  for (unsigned k = 0; k < 4; ++k) {
    uint32_t first, count;
    trees_area(w, k, &first, &count);
    uint32_t* recent = w + VEXIL_TREE_RECENT_WORD + k * 4;
    bool present = false;
    if (!read_tree(&br, w + first, count, first, work_cells, recent + 1, &present)) return false;
    if (bits_overrun(&br, data_size)) return false;
    if (present) present_bits |= 1u << k;
  }
  w[VEXIL_TREE_PRESENT_WORD] = present_bits;

  // The marker: the smallest value held by no leaf, scanning every cell of every declared area (recent
  // leaves, spare and unused cells hold 0). The set borrows the space of lookup table 0.
  uint8_t* taken = reinterpret_cast<uint8_t*>(w + VEXIL_TREE_LOOKUP_WORD);
  memset(taken, 0, 65536 / 8);
  const uint32_t area_end = uint32_t(total_words);
  for (uint32_t i = VEXIL_TREE_AREA_WORD; i < area_end; ++i) {
    if ((w[i] & 0xFFFF) == kInnerTag) continue;
    const uint32_t v = w[i] >> 16;
    taken[v >> 3] |= uint8_t(1u << (v & 7));
  }
  uint32_t marker = 0;
  while (marker < 65536 && (taken[marker >> 3] & (1u << (marker & 7)))) ++marker;
  if (marker == 65536) return false;
  w[VEXIL_TREE_MARKER_WORD] = marker;
  for (uint32_t i = VEXIL_TREE_AREA_WORD; i < area_end; ++i) {
    const uint32_t c = w[i];
    w[i] = (c & 0xFFFF0000u) | ((c & 0xFFFF) == kInnerTag ? marker : c >> 16);
  }

  // Absent trees get a stand-in leaf of their own in the fixed part, so their lookups and recent-value
  // writes stay clear of the other trees' cells.
  for (unsigned k = 0; k < 4; ++k) {
    const uint32_t standin = VEXIL_TREE_STANDIN_WORD + k;
    w[standin] = (marker ^ 1) & 0xFFFF;
    const unsigned bits = k == 3 ? 10 : 12;
    uint32_t* table = w + VEXIL_TREE_LOOKUP_WORD + k * 4096;
    if (present_bits & (1u << k)) {
      uint32_t first, count;
      trees_area(w, k, &first, &count);
      fill_lookup(w, table, bits, marker, first, 0, 0);
    } else {
      for (uint32_t i = 0; i < (1u << bits); ++i) table[i] = standin << 4;
      uint32_t* recent = w + VEXIL_TREE_RECENT_WORD + k * 4;
      recent[1] = recent[2] = recent[3] = standin;
    }
    // The reset cell: value 0 standing for stored 0; an absent tree's slots share its stand-in, whose
    // stored value must stay clear of the marker.
    w[VEXIL_TREE_RECENT_WORD + k * 4] = (present_bits & (1u << k)) ? 0 : w[standin];
  }
  trees_reset_recent(w);
  return true;
}

void trees_reset_recent(void* block) {
  uint32_t* w = static_cast<uint32_t*>(block);
  for (unsigned k = 0; k < 4; ++k) {
    const uint32_t* recent = w + VEXIL_TREE_RECENT_WORD + k * 4;
    for (int s = 1; s <= 3; ++s) w[recent[s]] = recent[0];
  }
}
