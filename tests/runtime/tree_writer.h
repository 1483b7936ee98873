// Test helper: writes tree data and frame bit streams by hand (LSB-first) and builds tree blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/trees.h"
#include "support/bit_writer.h"

namespace treetest {

using BitWriter = testkit::BitWriter;

// A tree shape in pre-order: kInner for an inner node, otherwise a leaf value.
constexpr int kInner = -1;
using Shape = std::vector<int>;

// The code (bits in stream order, length) of every leaf of a shape, in pre-order.
inline std::vector<std::pair<uint32_t, unsigned>> leaf_codes(const Shape& shape) {
  std::vector<std::pair<uint32_t, unsigned>> out;
  // Stack of (code, length) of the subtrees still to be read.
  std::vector<std::pair<uint32_t, unsigned>> todo{{0, 0}};
  for (int tok : shape) {
    auto cur = todo.back();
    todo.pop_back();
    if (tok == kInner) {
      todo.push_back({cur.first | 1u << cur.second, cur.second + 1});
      todo.push_back({cur.first, cur.second + 1});
    } else {
      out.push_back(cur);
    }
  }
  return out;
}

inline void put_shape_bits(BitWriter* bw, const Shape& shape, unsigned value_bits) {
  for (int tok : shape) {
    if (tok == kInner) {
      bw->put(1, 1);
    } else {
      bw->put(0, 1);
      if (value_bits) bw->put(uint32_t(tok), value_bits);
    }
  }
}

// A byte tree with end bit.
inline void put_byte_tree(BitWriter* bw, const Shape& shape) {
  put_shape_bits(bw, shape, 8);
  bw->put(0, 1);
}

// A balanced byte tree holding the values 0..255.
inline Shape full_byte_tree() {
  Shape s;
  // Pre-order of a complete tree of depth 8: inner nodes then leaves in value order.
  struct Rec {
    static void go(Shape* s, int depth, int base) {
      if (depth == 8) {
        s->push_back(base);
        return;
      }
      s->push_back(kInner);
      go(s, depth + 1, base);
      go(s, depth + 1, base + (1 << (7 - depth)));
    }
  };
  Rec::go(&s, 0, 0);
  return s;
}

struct Tree16 {
  bool present = false;
  Shape lo, hi;  // byte trees; empty = not sent
  uint32_t recent[3] = {0, 0, 0};
  Shape shape;  // leaf values are 16-bit
};

// Code of byte value v in a byte-tree shape.
inline std::pair<uint32_t, unsigned> byte_code(const Shape& tree, int v) {
  auto codes = leaf_codes(tree);
  size_t li = 0;
  for (int tok : tree) {
    if (tok == kInner) continue;
    if (tok == v) return codes[li];
    ++li;
  }
  return {0, 0};
}

inline void put_tree16(BitWriter* bw, const Tree16& t) {
  bw->put(t.present, 1);
  if (!t.present) return;
  bw->put(!t.lo.empty(), 1);
  if (!t.lo.empty()) put_byte_tree(bw, t.lo);
  bw->put(!t.hi.empty(), 1);
  if (!t.hi.empty()) put_byte_tree(bw, t.hi);
  for (uint32_t r : t.recent) bw->put(r, 16);
  // A full byte tree codes a byte as itself (8 bits, most significant first along the path); use the
  // general lookup so any byte tree works.
  std::vector<std::pair<uint32_t, unsigned>> lo_codes(256), hi_codes(256);
  if (!t.lo.empty())
    for (int v = 0; v < 256; ++v) lo_codes[v] = byte_code(t.lo, v);
  if (!t.hi.empty())
    for (int v = 0; v < 256; ++v) hi_codes[v] = byte_code(t.hi, v);
  for (int tok : t.shape) {
    if (tok == kInner) {
      bw->put(1, 1);
      continue;
    }
    bw->put(0, 1);
    if (!t.lo.empty()) bw->code(lo_codes[tok & 0xFF]);
    if (!t.hi.empty()) bw->code(hi_codes[(tok >> 8) & 0xFF]);
  }
  bw->put(0, 1);
}

// Cells a tree needs: its nodes plus one spare cell per slot without a leaf.
inline uint32_t cells_needed(const Tree16& t) {
  if (!t.present) return 0;
  uint32_t n = uint32_t(t.shape.size());
  bool seen[3] = {false, false, false};
  for (int tok : t.shape) {
    if (tok == kInner) continue;
    uint32_t v = uint32_t(tok);
    if (v == t.recent[0]) seen[0] = true;
    else if (v == t.recent[1]) seen[1] = true;
    else if (v == t.recent[2]) seen[2] = true;
  }
  for (bool s : seen) n += s ? 0 : 1;
  return n;
}

// A built tree block with its tree data.
struct Built {
  std::vector<uint32_t> block;
  std::vector<uint8_t> data;
  bool ok = false;
  void* ptr() { return block.data(); }
};

inline Built build(const Tree16 (&trees)[4], const uint32_t* sizes_in = nullptr) {
  Built b;
  BitWriter bw;
  for (const Tree16& t : trees) put_tree16(&bw, t);
  b.data = bw.bytes;
  uint32_t sizes[4];
  uint64_t total = VEXIL_TREE_FIXED_SIZE;
  for (int k = 0; k < 4; ++k) {
    sizes[k] = sizes_in ? sizes_in[k] : cells_needed(trees[k]) * 4;
    total += sizes[k];
  }
  b.block.assign(size_t(total / 4), 0xDEADBEEF);
  std::vector<uint32_t> work(VEXIL_TREE_WORK_SIZE / 4);
  // Exact-size copy so a read past the data shows under ASan.
  std::vector<uint8_t> exact(b.data);
  b.ok = trees_build(exact.empty() ? nullptr : exact.data(), uint32_t(exact.size()), sizes,
                     b.block.data(), work.data());
  return b;
}

}  // namespace treetest
