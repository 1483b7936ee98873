// The Huffman encoder: hand-derived tree descriptions and codes for tiny cases, the escape rules, the
// failure cases, and a pre-order tree reader that decodes everything HuffEncode wrote.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/testkit.h"
#include "util/huff.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The stream's bits as a string of '0'/'1', least significant bit of each byte first.
std::string bit_string(const Bytes& bytes) {
  std::string s;
  for (uint8_t b : bytes)
    for (int i = 0; i < 8; ++i) s += ((b >> i) & 1) ? '1' : '0';
  return s;
}
std::string bits_of(uint32_t value, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += ((value >> i) & 1) ? '1' : '0';
  return s;
}

// --- A reader of the stored tree form, as the runtime's tree reader understands it. ---
struct BitReader {
  const Bytes& data;
  size_t pos = 0;
  bool overrun = false;
  uint32_t bit() {
    if (pos / 8 >= data.size()) {
      overrun = true;
      return 0;
    }
    uint32_t b = (data[pos / 8] >> (pos % 8)) & 1;
    ++pos;
    return b;
  }
  uint32_t bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= bit() << i;
    return v;
  }
};

struct Tree {
  struct Node {
    bool leaf;
    uint32_t value;
    int slot;
    int zero, one;
  };
  std::vector<Node> nodes;
  bool present = false;
  int leaves() const {
    int n = 0;
    for (const Node& x : nodes) n += x.leaf;
    return n;
  }
  uint32_t walk(BitReader& r) const {
    int i = 0;
    while (!nodes[i].leaf && !r.overrun) i = r.bit() ? nodes[i].one : nodes[i].zero;
    return static_cast<uint32_t>(i);
  }
};

int read_subtree(BitReader& r, Tree& t, const Tree* low, const Tree* high, int depth) {
  if (depth > 64 || r.overrun) {
    r.overrun = true;
    return 0;
  }
  int i = static_cast<int>(t.nodes.size());
  t.nodes.push_back({false, 0, -1, 0, 0});
  if (r.bit()) {
    int z = read_subtree(r, t, low, high, depth + 1);
    int o = read_subtree(r, t, low, high, depth + 1);
    t.nodes[i].zero = z;
    t.nodes[i].one = o;
  } else {
    t.nodes[i].leaf = true;
    if (!low && !high) {
      t.nodes[i].value = r.bits(8);
    } else {
      uint32_t lo = low->present ? low->nodes[low->walk(r)].value : 0;
      uint32_t hi = high->present ? high->nodes[high->walk(r)].value : 0;
      t.nodes[i].value = lo + 256 * hi;
    }
  }
  return i;
}

// A byte tree: pre-order walk, then one closing 0 bit.
Tree read_byte_tree(BitReader& r) {
  Tree t;
  t.present = true;
  read_subtree(r, t, nullptr, nullptr, 0);
  EXPECT_EQ(r.bit(), 0u) << "closing bit of a byte tree";
  return t;
}

struct WordTree {
  Tree low, high, tree;
  uint32_t recent_codes[3] = {};
  uint32_t slots[3] = {};
  void reset() { slots[0] = slots[1] = slots[2] = 0; }
  uint32_t decode(BitReader& r) {
    const Tree::Node& leaf = tree.nodes[tree.walk(r)];
    uint32_t v = leaf.slot >= 0 ? slots[leaf.slot] : leaf.value;
    if (slots[0] != v) {
      slots[2] = slots[1];
      slots[1] = slots[0];
      slots[0] = v;
    }
    return v;
  }
};

WordTree read_word_tree(BitReader& r) {
  WordTree w;
  if (!r.bit()) return w;
  w.tree.present = true;
  if (r.bit()) w.low = read_byte_tree(r);
  if (r.bit()) w.high = read_byte_tree(r);
  for (uint32_t& c : w.recent_codes) c = r.bits(8) | (r.bits(8) << 8);
  read_subtree(r, w.tree, &w.low, &w.high, 0);
  EXPECT_EQ(r.bit(), 0u) << "closing bit of a word tree";
  for (auto& n : w.tree.nodes) {
    if (!n.leaf) continue;
    n.slot = n.value == w.recent_codes[0] ? 0 : n.value == w.recent_codes[1] ? 1 : n.value == w.recent_codes[2] ? 2 : -1;
  }
  return w;
}

// Runs the calling order of the family over frames of values and returns the file written.
struct Encoded {
  Bytes bytes;
  int32_t size;
};
Encoded encode(bool byte_tree, const std::vector<std::vector<uint16_t>>& frames, HUFF** keep = nullptr) {
  testkit::ScratchDir dir;
  std::string name = dir.path("h.bin");
  ZLTFILE* f = ZLTFileCreate(1024, name.c_str());
  HUFF* h = HuffOpen(byte_tree ? 1 : 0);
  EXPECT_NE(h, nullptr);
  HuffSetOutput(h, f);
  HuffInitStats(h);
  for (const auto& frame : frames) {
    HuffInitLasts(h);
    for (uint16_t v : frame) HuffAddStat(h, v);
  }
  int32_t size = HuffStartEncode(h);
  if (size >= 0) {
    for (const auto& frame : frames) {
      HuffInitLasts(h);
      for (uint16_t v : frame) HuffEncode(h, v);
    }
  }
  ZLTFileClose(f);
  if (keep) *keep = h;
  else HuffClose(h);
  return {testkit::read_file(name), size};
}

}  // namespace

TEST(HuffTree, NoStatisticsWritesOneZeroBit) {
  for (bool byte_tree : {true, false}) {
    Encoded e = encode(byte_tree, {});
    EXPECT_EQ(e.size, 12);
    EXPECT_EQ(e.bytes, Bytes{0x00});
  }
}

TEST(HuffTree, ByteTreeOfOneValue) {
  HUFF* h = nullptr;
  Encoded e = encode(true, {{0x41, 0x41, 0x41}}, &h);
  EXPECT_EQ(e.size, 20);
  // 1, 0, the 8 bits of 0x41, 0; the three values then cost no bits.
  EXPECT_EQ(bit_string(e.bytes), "10" + bits_of(0x41, 8) + "0" + "00000");
  EXPECT_EQ(h->bits, 0u);
  EXPECT_EQ(h->values_coded, 3u);
  HuffClose(h);
}

TEST(HuffTree, ByteTreeOfThreeValues) {
  HUFF* h = nullptr;
  Encoded e = encode(true, {{0, 0, 0, 0, 0, 1, 1, 1, 2}}, &h);
  EXPECT_EQ(e.size, 32);
  EXPECT_EQ(h->lengths[0], 1);
  EXPECT_EQ(h->counts[0], 0u);
  EXPECT_EQ(h->lengths[1], 2);
  EXPECT_EQ(h->counts[1], 1u);
  EXPECT_EQ(h->lengths[2], 2);
  EXPECT_EQ(h->counts[2], 3u);
  std::string tree = "1" "1" "0" + bits_of(0, 8) + "1" "0" + bits_of(1, 8) + "0" + bits_of(2, 8) + "0";
  std::string codes = "00000" "101010" "11";
  std::string expected = tree + codes;
  expected.resize((expected.size() + 7) / 8 * 8, '0');
  EXPECT_EQ(bit_string(e.bytes), expected);
  EXPECT_EQ(h->bits, 5u + 6u + 2u);
  HuffClose(h);
}

// Equal weights: the entry met at the insertion point moves to the end, so 20 and 10 (not 10 and 20)
// are merged second.
TEST(HuffTree, EqualWeightsUseTheMoveToEndRule) {
  HUFF* h = nullptr;
  Encoded e = encode(true, {{10, 20, 30, 40}}, &h);
  EXPECT_EQ(e.size, 40);
  const std::pair<int, uint32_t> codes[] = {{30, 0}, {40, 2}, {20, 1}, {10, 3}};
  for (auto [v, code] : codes) {
    EXPECT_EQ(h->lengths[v], 2) << v;
    EXPECT_EQ(h->counts[v], code) << v;
  }
  HuffClose(h);
}

TEST(HuffTree, WordTreeOfTwoValues) {
  const uint16_t a = 0x0102, b = 0x0304;
  Encoded e = encode(false, {{a, b}});
  EXPECT_EQ(e.size, 24);
  std::string low = "11" "0" + bits_of(0x02, 8) + "0" + bits_of(0x04, 8) + "0";
  std::string high = "11" "0" + bits_of(0x01, 8) + "0" + bits_of(0x03, 8) + "0";
  std::string escapes = bits_of(0, 16) + bits_of(1, 16) + bits_of(2, 16);
  std::string tree = "1" "0" "0" "0" "0" "1" "1" "0";  // root, leaf a (low 0, high 0), leaf b (1, 1), close
  std::string expected = "1" + low + high + escapes + tree + "0" "1";
  expected.resize((expected.size() + 7) / 8 * 8, '0');
  EXPECT_EQ(bit_string(e.bytes), expected);
}

TEST(HuffTree, WordTreeOfOneValue) {
  HUFF* h = nullptr;
  Encoded e = encode(false, {{0x1234, 0x1234, 0x1234}}, &h);
  EXPECT_EQ(e.size, 20);
  std::string expected = "1" "10" + bits_of(0x34, 8) + "0" "10" + bits_of(0x12, 8) + "0" + bits_of(0, 16) +
                         bits_of(1, 16) + bits_of(2, 16) + "0" "0";
  expected.resize((expected.size() + 7) / 8 * 8, '0');
  EXPECT_EQ(bit_string(e.bytes), expected);
  EXPECT_EQ(h->values_coded, 6u);
  EXPECT_EQ(h->bits, 0u);
  HuffClose(h);
}

// A value repeated 40 times: 39 hits on recent slot 0 make escape 0 (the lowest free value, 0) a leaf.
TEST(HuffTree, FrequentRepeatsMakeEscapeZeroALeaf) {
  const uint16_t a = 0x0105, b = 0x0207;
  std::vector<uint16_t> frame(40, a);
  frame.push_back(b);
  HUFF* h = nullptr;
  Encoded e = encode(false, {frame}, &h);
  EXPECT_EQ(e.size, 32);
  EXPECT_EQ(h->escapes[0], 0u);
  EXPECT_EQ(h->escapes[1], 1u);
  EXPECT_EQ(h->escapes[2], 2u);
  EXPECT_EQ(h->lengths[0], 1);
  EXPECT_EQ(h->lengths[1], HUFF_NO_CODE);
  EXPECT_EQ(h->lengths[2], HUFF_NO_CODE);
  EXPECT_EQ(h->lengths[a], 2);
  EXPECT_EQ(h->lengths[b], 2);
  EXPECT_EQ(h->bits, 2u + 39u + 2u);  // a by its own code, then 39 one-bit escapes, then b
  HuffClose(h);

  BitReader r{e.bytes};
  WordTree w = read_word_tree(r);
  EXPECT_EQ(w.tree.leaves(), 3);
  for (uint16_t v : frame) EXPECT_EQ(w.decode(r), v);
}

// Slot-1 repeats (A B A B ...) are escapes on slot 1; the recent values become (A, B, A) after A B A.
TEST(HuffTree, AlternatingValuesUseEscapeOne) {
  std::vector<uint16_t> frame;
  for (int i = 0; i < 50; ++i) frame.push_back(i % 2 ? 0x0909 : 0x0707);
  HUFF* h = nullptr;
  Encoded e = encode(false, {frame}, &h);
  ASSERT_GT(e.size, 0);
  EXPECT_NE(h->lengths[h->escapes[1]], HUFF_NO_CODE);
  EXPECT_EQ(h->lengths[h->escapes[0]], HUFF_NO_CODE);
  EXPECT_EQ(h->recent[0], 0x0909u);
  EXPECT_EQ(h->recent[1], 0x0707u);
  EXPECT_EQ(h->recent[2], 0x0909u);
  HuffClose(h);
  BitReader r{e.bytes};
  WordTree w = read_word_tree(r);
  for (uint16_t v : frame) EXPECT_EQ(w.decode(r), v);
}

TEST(HuffFailures, CodeLongerThanThirtyBitsIsRefusedForGood) {
  std::vector<uint16_t> frame;
  uint32_t f0 = 1, f1 = 1;
  for (uint16_t v = 0; v < 33; ++v) {  // Fibonacci counts make a 32-deep tree
    for (uint32_t i = 0; i < f0; ++i) frame.push_back(v);
    uint32_t next = f0 + f1;
    f0 = f1;
    f1 = next;
    if (frame.size() > 4000000) break;
  }
  HUFF* h = nullptr;
  Encoded e = encode(true, {frame}, &h);
  EXPECT_EQ(e.size, -1);
  EXPECT_EQ(h->too_long, 1);
  HuffSetOutput(h, nullptr);  // the file of encode() is closed
  HuffInitStats(h);
  HuffAddStat(h, 1);
  HuffAddStat(h, 2);
  EXPECT_EQ(HuffStartEncode(h), -1);  // the flag stays until the record is reopened
  HuffClose(h);
}

TEST(HuffFailures, WordTreeWithoutRoomForEscapes) {
  std::vector<uint16_t> frame;
  for (uint32_t v = 0; v <= 0xFFFF; ++v) frame.push_back(static_cast<uint16_t>(v));
  EXPECT_EQ(encode(false, {frame}).size, -1);
  frame.pop_back();  // 0xFFFF free, but only one free value
  EXPECT_EQ(encode(false, {frame}).size, -1);
}

TEST(HuffFailures, MisuseWritesNothing) {
  testkit::ScratchDir dir;
  std::string name = dir.path("m.bin");
  ZLTFILE* f = ZLTFileCreate(16, name.c_str());
  HUFF* byte_tree = HuffOpen(1);
  HUFF* word_tree = HuffOpen(0);
  ASSERT_NE(byte_tree, nullptr);
  ASSERT_NE(word_tree, nullptr);
  HuffSetOutput(byte_tree, f);
  HuffSetOutput(word_tree, f);
  HuffEncode(byte_tree, 5);     // before any tree was built
  HuffEncode(word_tree, 5);
  HuffInitStats(byte_tree);
  HuffAddStat(byte_tree, 300);  // out of a byte tree's range: ignored
  EXPECT_EQ(byte_tree->has_stats, 0);
  HuffAddStat(byte_tree, 7);
  HuffAddStat(byte_tree, 8);
  EXPECT_EQ(HuffStartEncode(byte_tree), 24);
  uint64_t after_tree = ZLTFileGetPos(f) * 8 + ZLTFileBitPos(f);
  HuffEncode(byte_tree, 300);
  HuffEncode(byte_tree, 9);     // not counted
  EXPECT_EQ(ZLTFileGetPos(f) * 8 + ZLTFileBitPos(f), after_tree);
  HuffClose(byte_tree);
  HuffClose(word_tree);
  HuffClose(nullptr);
  ZLTFileClose(f);
}

// Random frames of skewed values with runs and alternations, through both tree kinds: whatever
// HuffEncode wrote decodes back to the input, and the returned size is 8 per leaf plus 8.
TEST(HuffRoundTrip, RandomFramesDecodeBack) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    const bool byte_tree = seed % 3 == 0;
    const uint32_t alphabet = byte_tree ? 256 : 1 + rng() % 3000;
    std::vector<uint16_t> symbols(alphabet);
    for (auto& s : symbols) s = static_cast<uint16_t>(byte_tree ? rng() % 256 : rng() % 65536);
    std::vector<std::vector<uint16_t>> frames(1 + rng() % 6);
    for (auto& frame : frames) {
      uint32_t n = rng() % 3000;
      while (frame.size() < n) {
        uint32_t pick = rng() % 10;
        if (pick < 2 && !frame.empty()) {
          frame.push_back(frame.back());  // runs hit slot 0
        } else if (pick < 4 && frame.size() >= 2) {
          frame.push_back(frame[frame.size() - 2 - rng() % std::min<size_t>(2, frame.size() - 1)]);
        } else {
          uint32_t i = rng() % alphabet;
          frame.push_back(symbols[(i * i) % alphabet]);  // skewed
        }
      }
    }
    Encoded e = encode(byte_tree, frames);
    ASSERT_GE(e.size, 12) << "seed " << seed;
    BitReader r{e.bytes};
    if (byte_tree) {
      if (!r.bit()) continue;  // absent: no values at all
      Tree t = read_byte_tree(r);
      if (t.leaves() > 1) {
        EXPECT_EQ(e.size, 8 * t.leaves() + 8) << "seed " << seed;
      }
      for (const auto& frame : frames)
        for (uint16_t v : frame) ASSERT_EQ(t.nodes[t.walk(r)].value, v) << "seed " << seed;
    } else {
      WordTree w = read_word_tree(r);
      if (!w.tree.present) continue;
      if (w.tree.leaves() > 1) {
        EXPECT_EQ(e.size, 8 * w.tree.leaves() + 8) << "seed " << seed;
      }
      for (const auto& frame : frames) {
        w.reset();
        for (uint16_t v : frame) ASSERT_EQ(w.decode(r), v) << "seed " << seed;
      }
    }
    EXPECT_FALSE(r.overrun) << "seed " << seed;
    EXPECT_LT((r.pos + 7) / 8, e.bytes.size() + 1) << "seed " << seed;
  }
}
