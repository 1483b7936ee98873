// Tests of tree building, symbol decoding with recent values, and refusal of trees that do not fit.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/bitreader.h"
#include "runtime/trees.h"
#include "tree_writer.h"

using namespace treetest;

namespace {

// A frame's bytes followed by exactly the 8 readable spare bytes the frame buffer guarantees.
struct Frame {
  std::vector<uint8_t> bytes;
  size_t size = 0;
  explicit Frame(const BitWriter& bw, uint8_t spare_fill = 0xFF) : bytes(bw.bytes), size(bw.bytes.size()) {
    bytes.resize(size + VEXIL_BITS_FRAME_SPARE, spare_fill);
  }
  VexilBitReader reader() const {
    VexilBitReader br;
    bits_init(&br, bytes.data(), size, VEXIL_BITS_FRAME_SPARE);
    return br;
  }
};

std::vector<uint32_t> slot_values(Built& b, unsigned k) {
  std::vector<uint32_t> out;
  for (int s = 0; s < 3; ++s) out.push_back(b.block[b.block[VEXIL_TREE_RECENT_WORD + k * 4 + 1 + s]] >> 16);
  return out;
}

Tree16 absent() { return Tree16{}; }

// A 16-bit tree with full byte trees, recent codes r and the given shape.
Tree16 tree(Shape shape, uint32_t r0, uint32_t r1, uint32_t r2) {
  Tree16 t;
  t.present = true;
  t.lo = full_byte_tree();
  t.hi = full_byte_tree();
  t.recent[0] = r0;
  t.recent[1] = r1;
  t.recent[2] = r2;
  t.shape = std::move(shape);
  return t;
}

constexpr int A = 0x1111, B = 0x2222, C = 0x3333;

}  // namespace

TEST(TreesDecode, SingleLeafTreeDecodesWithoutBits) {
  Tree16 trees[4] = {tree({0x1234}, 0x7000, 0x7001, 0x7002), absent(), absent(), absent()};
  Built b = build(trees);
  ASSERT_TRUE(b.ok);
  BitWriter none;
  Frame f(none);
  VexilBitReader br = f.reader();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(trees_decode(b.ptr(), 0, &br), 0x1234u);
  EXPECT_EQ(bits_consumed(&br), 0u);
}

TEST(TreesDecode, SlotsWithoutLeavesStillWork) {
  // None of R0, R1, R2 occur: three spare cells carry the slots.
  Tree16 trees[4] = {tree({kInner, A, kInner, B, C}, 0x7000, 0x7001, 0x7002), absent(), absent(), absent()};
  Built b = build(trees);
  ASSERT_TRUE(b.ok);
  uint32_t first, count;
  trees_area(b.ptr(), 0, &first, &count);
  EXPECT_EQ(count, 8u);
  for (int s = 0; s < 3; ++s) {
    const uint32_t cell = b.block[VEXIL_TREE_RECENT_WORD + 1 + s];
    EXPECT_GE(cell, first + 5);
    EXPECT_LT(cell, first + count);
  }
  auto codes = leaf_codes(trees[0].shape);
  BitWriter bw;
  for (int i : {0, 1, 2}) bw.code(codes[i]);
  Frame f(bw);
  VexilBitReader br = f.reader();
  EXPECT_EQ(trees_decode(b.ptr(), 0, &br), uint32_t(A));
  EXPECT_EQ(trees_decode(b.ptr(), 0, &br), uint32_t(B));
  EXPECT_EQ(trees_decode(b.ptr(), 0, &br), uint32_t(C));
  EXPECT_EQ(slot_values(b, 0), (std::vector<uint32_t>{uint32_t(C), uint32_t(B), uint32_t(A)}));
}

TEST(TreesDecode, RecentLeavesFollowTheCache) {
  struct Case {
    const char* name;
    Shape shape;
    uint32_t r[3];
    std::vector<int> leaves;       // leaf indices (pre-order) to decode
    std::vector<uint32_t> values;  // expected symbols
  };
  const Case cases[] = {
      // Leaves: 0 = R1 (first, stays 0 for ever), 1 = A, 2 = B, 3 = R1 (second: slot 1).
      {"second R1 leaf wins", {kInner, kInner, 0x5555, A, kInner, B, 0x5555}, {0x7000, 0x5555, 0x7002},
       {1, 2, 0, 3}, {uint32_t(A), uint32_t(B), 0, uint32_t(B)}},
      // R0 = R1: the leaf with that value is slot 0, slot 1 lives in a spare cell.
      {"R0 equal R1 is slot 0", {kInner, 0x5555, kInner, A, B}, {0x5555, 0x5555, 0x7002},
       {1, 2, 0, 0}, {uint32_t(A), uint32_t(B), uint32_t(B), uint32_t(B)}},
      // Slot 2 leaf reads the third most recent distinct value.
      {"slot 2 leaf", {kInner, kInner, A, B, kInner, C, 0x6666}, {0x7000, 0x7001, 0x6666},
       {0, 1, 2, 3}, {uint32_t(A), uint32_t(B), uint32_t(C), uint32_t(A)}},
      // A recent leaf decoded right after reset yields the reset value 0.
      {"slot after reset", {kInner, 0x6666, A}, {0x6666, 0x7001, 0x7002}, {0, 1, 0}, {0, uint32_t(A), uint32_t(A)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree16 trees[4] = {tree(c.shape, c.r[0], c.r[1], c.r[2]), absent(), absent(), absent()};
    Built b = build(trees);
    ASSERT_TRUE(b.ok);
    auto codes = leaf_codes(c.shape);
    BitWriter bw;
    for (int i : c.leaves) bw.code(codes[i]);
    Frame f(bw);
    VexilBitReader br = f.reader();
    std::vector<uint32_t> got;
    for (size_t i = 0; i < c.leaves.size(); ++i) got.push_back(trees_decode(b.ptr(), 0, &br));
    EXPECT_EQ(got, c.values);
    EXPECT_EQ(bits_consumed(&br), bw.nbits);
  }
}

TEST(TreesDecode, MoveToFrontCache) {
  struct Case {
    std::vector<int> leaves;  // indices into {A, B, C}
    std::vector<uint32_t> slots;
  };
  const Case cases[] = {
      {{0}, {uint32_t(A), 0, 0}},
      {{0, 0}, {uint32_t(A), 0, 0}},
      {{0, 1, 0}, {uint32_t(A), uint32_t(B), uint32_t(A)}},
      {{0, 1, 2}, {uint32_t(C), uint32_t(B), uint32_t(A)}},
      {{0, 1, 1, 2, 2}, {uint32_t(C), uint32_t(B), uint32_t(A)}},
  };
  Tree16 trees[4] = {tree({kInner, A, kInner, B, C}, 0x7000, 0x7001, 0x7002), absent(), absent(), absent()};
  Built b = build(trees);
  ASSERT_TRUE(b.ok);
  auto codes = leaf_codes(trees[0].shape);
  for (const Case& c : cases) {
    trees_reset_recent(b.ptr());
    BitWriter bw;
    for (int i : c.leaves) bw.code(codes[i]);
    Frame f(bw);
    VexilBitReader br = f.reader();
    for (size_t i = 0; i < c.leaves.size(); ++i) trees_decode(b.ptr(), 0, &br);
    EXPECT_EQ(slot_values(b, 0), c.slots) << "case of " << c.leaves.size() << " symbols";
  }
  trees_reset_recent(b.ptr());
  EXPECT_EQ(slot_values(b, 0), (std::vector<uint32_t>{0, 0, 0}));
}

// A comb: leaf d (d = 0..depth-1) has the code of d ones and a zero; the last leaf has depth ones.
Shape comb(int depth) {
  Shape s;
  for (int d = 0; d < depth; ++d) {
    s.push_back(kInner);
    s.push_back(0x100 + d);
  }
  s.push_back(0x100 + depth);
  return s;
}

TEST(TreesDecode, LookupTableResolvesShortCodesAndWalksLongOnes) {
  struct Case {
    unsigned k;
    unsigned table_bits;
  };
  for (const Case& c : {Case{0, 12}, Case{2, 12}, Case{3, 10}}) {
    SCOPED_TRACE(c.k);
    Tree16 trees[4] = {absent(), absent(), absent(), absent()};
    trees[c.k] = tree(comb(16), 0x7000, 0x7001, 0x7002);
    Built b = build(trees);
    ASSERT_TRUE(b.ok);
    const uint32_t* table = &b.block[VEXIL_TREE_LOOKUP_WORD + c.k * 4096];
    const uint32_t marker = b.block[VEXIL_TREE_MARKER_WORD];
    const uint32_t L = c.table_bits;
    // Code of exactly L bits (L-1 ones, a zero): one table entry of L bits at a leaf.
    const uint32_t e_full = table[(1u << (L - 1)) - 1];
    EXPECT_EQ(e_full & 15, L);
    EXPECT_NE(b.block[e_full >> 4] & 0xFFFF, marker);
    // All L bits ones: the entry stops at an inner node after L bits.
    const uint32_t e_inner = table[(1u << L) - 1];
    EXPECT_EQ(e_inner & 15, L);
    EXPECT_EQ(b.block[e_inner >> 4] & 0xFFFF, marker);
    // Decoding: the L-bit code, the (L+1)-bit code, the deepest code, a one-bit code.
    auto codes = leaf_codes(trees[c.k].shape);
    BitWriter bw;
    for (unsigned leaf : {L - 1, L, 16u, 0u}) bw.code(codes[leaf]);
    Frame f(bw);
    VexilBitReader br = f.reader();
    EXPECT_EQ(trees_decode(b.ptr(), c.k, &br), 0x100 + L - 1);
    EXPECT_EQ(bits_consumed(&br), L);
    EXPECT_EQ(trees_decode(b.ptr(), c.k, &br), 0x100 + L);
    EXPECT_EQ(bits_consumed(&br), 2 * L + 1);
    EXPECT_EQ(trees_decode(b.ptr(), c.k, &br), 0x110u);
    EXPECT_EQ(trees_decode(b.ptr(), c.k, &br), 0x100u);
    EXPECT_EQ(bits_consumed(&br), bw.nbits);
  }
}

TEST(TreesDecode, AbsentTreesYieldZeroAndLeaveOtherTreesAlone) {
  // Trees 0 and 2 absent with empty areas; their recent-value writes must not reach tree 1's root.
  Tree16 trees[4] = {absent(), tree({kInner, A, B}, 0x7000, 0x7001, 0x7002), absent(),
                     tree({0x0042}, 1, 2, 3)};
  const uint32_t sizes[4] = {0, 6 * 4, 0, 4 * 4};
  Built b = build(trees, sizes);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.block[VEXIL_TREE_PRESENT_WORD], 0xAu);
  auto codes = leaf_codes(trees[1].shape);
  BitWriter bw;
  bw.code(codes[1]);
  bw.code(codes[0]);
  Frame f(bw, 0xFF);
  VexilBitReader br = f.reader();
  EXPECT_EQ(trees_decode(b.ptr(), 0, &br), 0u);
  EXPECT_EQ(trees_decode(b.ptr(), 2, &br), 0u);
  EXPECT_EQ(bits_consumed(&br), 0u);
  trees_reset_recent(b.ptr());
  EXPECT_EQ(trees_decode(b.ptr(), 1, &br), uint32_t(B));
  EXPECT_EQ(trees_decode(b.ptr(), 0, &br), 0u);
  EXPECT_EQ(trees_decode(b.ptr(), 1, &br), uint32_t(A));
  EXPECT_EQ(trees_decode(b.ptr(), 3, &br), 0x42u);
}

TEST(TreesDecode, AbsentByteTreeGivesZeroByte) {
  Tree16 t = tree({kInner, 0x0012, 0x0034}, 0x7000, 0x7001, 0x7002);
  t.hi.clear();  // high bytes not sent: every leaf's high byte is 0
  Tree16 trees[4] = {t, absent(), absent(), absent()};
  Built b = build(trees);
  ASSERT_TRUE(b.ok);
  BitWriter bw;
  bw.put(0b10, 2);
  Frame f(bw);
  VexilBitReader br = f.reader();
  EXPECT_EQ(trees_decode(b.ptr(), 0, &br), 0x12u);
  EXPECT_EQ(trees_decode(b.ptr(), 0, &br), 0x34u);
}

TEST(TreesBuild, MarkerIsSmallestValueNoLeafHolds) {
  struct Case {
    const char* name;
    Shape shape;
    uint32_t r0;
    uint32_t marker;
  };
  const Case cases[] = {
      // Spare cells hold 0, leaves 1..3: the marker is 4.
      {"spares hold 0", {kInner, 1, kInner, 2, 3}, 0x7000, 4},
      // A recent-value leaf holds 0 though its code value is 1, so 1 is free.
      {"recent leaf holds 0", {kInner, 1, kInner, 2, 5}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree16 trees[4] = {tree(c.shape, c.r0, 0x7001, 0x7002), absent(), absent(), absent()};
    Built b = build(trees);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.block[VEXIL_TREE_MARKER_WORD], c.marker);
  }
}

// Tree data whose tree k is a balanced tree of the given leaf values (in order), with R0 = R1 = R2 = r.
Tree16 balanced(const std::vector<int>& values, uint32_t r) {
  Tree16 t = tree({}, r, r, r);
  struct Rec {
    static void go(Shape* s, const std::vector<int>& v, size_t lo, size_t hi) {
      if (hi - lo == 1) {
        s->push_back(v[lo]);
        return;
      }
      s->push_back(kInner);
      size_t mid = lo + (hi - lo) / 2;
      go(s, v, lo, mid);
      go(s, v, mid, hi);
    }
  };
  Rec::go(&t.shape, values, 0, values.size());
  return t;
}

TEST(TreesBuild, RefusesWhatDoesNotFit) {
  const Tree16 small = tree({kInner, A, kInner, B, C}, 0x7000, 0x7001, 0x7002);  // 5 cells + 3 spares
  std::vector<int> all;
  for (int v = 0; v < 65536; ++v) all.push_back(v);
  std::vector<int> byte_dups;  // 257 leaves: one more than a byte tree's area holds
  for (int v = 0; v < 257; ++v) byte_dups.push_back(v & 0xFF);

  struct Case {
    const char* name;
    bool ok;
    std::function<Built()> run;
  };
  const std::vector<Case> cases = {
      {"exact area", true, [&] {
         Tree16 trees[4] = {small, absent(), absent(), absent()};
         return build(trees);
       }},
      {"area one cell short (spare cells count)", false, [&] {
         Tree16 trees[4] = {small, absent(), absent(), absent()};
         const uint32_t sizes[4] = {7 * 4, 0, 0, 0};
         return build(trees, sizes);
       }},
      {"present tree with empty area", false, [&] {
         Tree16 trees[4] = {absent(), absent(), absent(), small};
         const uint32_t sizes[4] = {0, 0, 0, 0};
         return build(trees, sizes);
       }},
      {"byte tree of 256 leaves", true, [&] {
         Tree16 t = small;
         t.lo = balanced(std::vector<int>(all.begin(), all.begin() + 256), 0).shape;
         Tree16 trees[4] = {t, absent(), absent(), absent()};
         return build(trees);
       }},
      {"byte tree of 257 leaves", false, [&] {
         Tree16 t = small;
         t.lo = balanced(byte_dups, 0).shape;
         Tree16 trees[4] = {t, absent(), absent(), absent()};
         return build(trees);
       }},
      {"tree data cut short", false, [&] {
         Tree16 trees[4] = {small, absent(), absent(), small};
         Built b = build(trees);
         std::vector<uint8_t> cut(b.data.begin(), b.data.end() - 2);
         std::vector<uint32_t> work(VEXIL_TREE_WORK_SIZE / 4);
         const uint32_t sizes[4] = {32, 0, 0, 32};
         b.ok = trees_build(cut.data(), uint32_t(cut.size()), sizes, b.block.data(), work.data());
         return b;
       }},
      {"no tree data", false, [&] {
         Built b;
         b.block.assign(VEXIL_TREE_FIXED_SIZE / 4, 0);
         std::vector<uint32_t> work(VEXIL_TREE_WORK_SIZE / 4);
         const uint32_t sizes[4] = {0, 0, 0, 0};
         b.ok = trees_build(nullptr, 0, sizes, b.block.data(), work.data());
         return b;
       }},
      {"all ones", false, [&] {
         Built b;
         b.block.assign(VEXIL_TREE_FIXED_SIZE / 4 + 64, 0);
         std::vector<uint8_t> ones(64, 0xFF);
         std::vector<uint32_t> work(VEXIL_TREE_WORK_SIZE / 4);
         const uint32_t sizes[4] = {64, 64, 64, 64};
         b.ok = trees_build(ones.data(), uint32_t(ones.size()), sizes, b.block.data(), work.data());
         return b;
       }},
      {"end bit set", false, [&] {
         BitWriter bw;
         bw.put(1, 1);                 // present
         bw.put(0, 2);                 // no byte trees
         bw.put(0, 16 * 3);            // recent codes
         bw.put(0, 1);                 // root leaf (value 0)
         bw.put(1, 1);                 // end bit set
         bw.put(0, 3);                 // trees 1..3 absent
         Built b;
         b.block.assign(VEXIL_TREE_FIXED_SIZE / 4 + 16, 0);
         std::vector<uint32_t> work(VEXIL_TREE_WORK_SIZE / 4);
         const uint32_t sizes[4] = {16, 0, 0, 0};
         b.ok = trees_build(bw.bytes.data(), uint32_t(bw.bytes.size()), sizes, b.block.data(), work.data());
         return b;
       }},
      {"every value held (no marker)", false, [&] {
         Tree16 trees[4] = {balanced(all, 0), absent(), absent(), absent()};
         return build(trees);
       }},
      {"all but one value held", true, [&] {
         std::vector<int> most(all);
         most.erase(most.begin() + 0x8000);
         Tree16 trees[4] = {balanced(most, 0), absent(), absent(), absent()};
         Built b = build(trees);
         EXPECT_EQ(b.block[VEXIL_TREE_MARKER_WORD], 0x8000u);
         return b;
       }},
      {"block beyond 28-bit cell indices", false, [&] {
         Built b;
         b.block.assign(VEXIL_TREE_FIXED_SIZE / 4, 0);
         std::vector<uint8_t> data(4, 0);
         std::vector<uint32_t> work(VEXIL_TREE_WORK_SIZE / 4);
         const uint32_t sizes[4] = {0x40000000u, 0x40000000u, 0, 0};
         b.ok = trees_build(data.data(), uint32_t(data.size()), sizes, b.block.data(), work.data());
         return b;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run().ok, c.ok);
  }
}

// Random trees against a model of the recent-value rules; codes up to ~20 bits exercise both the
// tables and the bit walk.
TEST(TreesDecode, RandomTreesMatchModel) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const unsigned k = round % 4;
    std::vector<int> pool;
    for (int i = 0; i < 12; ++i) pool.push_back(int(rng() & 0xFFFF) | 1);
    Shape shape;
    struct Rec {
      static void go(Shape* s, std::mt19937* r, const std::vector<int>& pool, int n) {
        if (n == 1) {
          s->push_back(pool[(*r)() % pool.size()]);
          return;
        }
        s->push_back(kInner);
        int left = 1 + int((*r)() % uint32_t(n - 1));
        go(s, r, pool, left);
        go(s, r, pool, n - left);
      }
    };
    Rec::go(&shape, &rng, pool, 2 + int(rng() % 300));
    uint32_t r[3];
    for (uint32_t& x : r) x = rng() % 3 ? uint32_t(pool[rng() % pool.size()]) : 0x7777;
    Tree16 trees[4] = {absent(), absent(), absent(), absent()};
    trees[k] = tree(shape, r[0], r[1], r[2]);
    Built b = build(trees);
    ASSERT_TRUE(b.ok);

    // Model: which leaf carries each slot (the last match), the others are plain or stale.
    std::vector<int> leaf_value;
    for (int tok : shape) if (tok != kInner) leaf_value.push_back(tok);
    std::vector<int> kind(leaf_value.size(), -1);  // -1 plain, 0..2 slot, 3 stale
    int slot_leaf[3] = {-1, -1, -1};
    for (size_t i = 0; i < leaf_value.size(); ++i) {
      uint32_t v = uint32_t(leaf_value[i]);
      int s = v == r[0] ? 0 : v == r[1] ? 1 : v == r[2] ? 2 : -1;
      if (s < 0) continue;
      if (slot_leaf[s] >= 0) kind[size_t(slot_leaf[s])] = 3;
      slot_leaf[s] = int(i);
      kind[i] = s;
    }
    auto codes = leaf_codes(shape);
    BitWriter bw;
    std::vector<uint32_t> expect;
    uint32_t cache[3] = {0, 0, 0};
    for (int n = 0; n < 500; ++n) {
      size_t leaf = rng() % leaf_value.size();
      bw.code(codes[leaf]);
      uint32_t v = kind[leaf] == -1 ? uint32_t(leaf_value[leaf]) : kind[leaf] == 3 ? 0 : cache[kind[leaf]];
      if (cache[0] != v) {
        cache[2] = cache[1];
        cache[1] = cache[0];
        cache[0] = v;
      }
      expect.push_back(v);
    }
    Frame f(bw);
    VexilBitReader br = f.reader();
    std::vector<uint32_t> got;
    for (size_t n = 0; n < expect.size(); ++n) got.push_back(trees_decode(b.ptr(), k, &br));
    ASSERT_EQ(got, expect);
    EXPECT_EQ(bits_consumed(&br), bw.nbits);
  }
}

// Random tree data and random frames: whatever builds must decode inside its memory (run under ASan).
TEST(TreesDecode, DamagedDataStaysInBounds) {
  std::mt19937 rng(777);
  int built = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> data(8 + rng() % 200);
    for (uint8_t& x : data) x = uint8_t(rng());
    if (round % 2) data[0] &= 0xF0;  // shallower trees more often
    uint32_t sizes[4];
    uint32_t total = VEXIL_TREE_FIXED_SIZE;
    for (uint32_t& s : sizes) total += (s = (rng() % 64) * 4 + (rng() % 4 == 0 ? 2 : 0));
    std::vector<uint32_t> block((total + 3) / 4);
    std::vector<uint32_t> work(VEXIL_TREE_WORK_SIZE / 4);
    if (!trees_build(data.data(), uint32_t(data.size()), sizes, block.data(), work.data())) continue;
    ++built;
    std::vector<uint8_t> frame(rng() % 40 + VEXIL_BITS_FRAME_SPARE);
    for (uint8_t& x : frame) x = uint8_t(rng());
    VexilBitReader br;
    bits_init(&br, frame.data(), frame.size() - VEXIL_BITS_FRAME_SPARE, VEXIL_BITS_FRAME_SPARE);
    trees_reset_recent(block.data());
    for (int n = 0; n < 400; ++n) trees_decode(block.data(), unsigned(rng() % 4), &br);
  }
  EXPECT_GT(built, 0);
}

TEST(BitReader, ReadsLsbFirstAndFeedsZerosPastItsWindow) {
  const uint8_t bytes[3] = {0xA5, 0x3C, 0xFF};  // the third byte lies outside the window
  VexilBitReader br;
  bits_init(&br, bytes, 1, 1);
  EXPECT_EQ(bits_read(&br, 4), 0x5u);
  EXPECT_EQ(bits_read(&br, 4), 0xAu);
  EXPECT_EQ(bits_read(&br, 8), 0x3Cu);
  EXPECT_FALSE(bits_overrun(&br, 2));
  EXPECT_EQ(bits_read(&br, 16), 0u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(bits_read_bit(&br), 0u);
  EXPECT_TRUE(bits_overrun(&br, 2));
  EXPECT_EQ(bits_consumed(&br), 72u);
}
