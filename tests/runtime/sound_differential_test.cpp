// Differential sound decoding of hand-made streams: first samples, deltas with carries, channel order,
// ring wrapping, exact stopping, and streams that end early or cannot be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/differential.h"

namespace {

// Builds a stream bit by bit, least significant bit of each byte first.
class Bits {
 public:
  void bit(uint32_t b) {
    if (n_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(1u << (n_ % 8));
    ++n_;
  }
  void field(uint32_t v, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bit((v >> i) & 1);
  }
  // A byte tree as the stream carries it: its skipped presence bit, then pre-order nodes. codes gives
  // each leaf's value in the order the tree's pre-order visits them: a balanced tree of 1, 2 or 4 leaves
  // (codes 0/1 for two leaves, 00/01/10/11 for four).
  void tree(const std::vector<uint8_t>& leaves) {
    bit(1);
    if (leaves.size() == 1) {
      leaf(leaves[0]);
    } else if (leaves.size() == 2) {
      bit(1);
      leaf(leaves[0]);
      leaf(leaves[1]);
    } else {
      bit(1);
      bit(1);
      leaf(leaves[0]);
      leaf(leaves[1]);
      bit(1);
      leaf(leaves[2]);
      leaf(leaves[3]);
    }
    bit(0);  // end of tree
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void leaf(uint8_t v) {
    bit(0);
    field(v, 8);
  }
  std::vector<uint8_t> bytes_;
  size_t n_ = 0;
};

struct Work {
  alignas(4) uint8_t area[VEXIL_DIFF_WORK_SIZE];
};

std::vector<uint8_t> decode(const std::vector<uint8_t>& stream, uint32_t pcm_bytes, uint32_t* got = nullptr) {
  Work work;
  std::vector<uint8_t> out(pcm_bytes + 16, 0xEE);
  const uint32_t n = decode_differential(stream.data(), static_cast<uint32_t>(stream.size()), pcm_bytes, work.area,
                                         out.data(), out.data() + pcm_bytes, out.data());
  if (got) *got = n;
  return out;
}

TEST(SoundDifferential, EightBitMonoDeltasWrapModulo256) {
  Bits s;
  s.field(1, 3);  // data, mono, 8-bit
  s.tree({1, 0xFF});
  s.field(0x80, 8);
  s.bit(0);  // +1
  s.bit(0);  // +1
  s.bit(1);  // +0xFF
  uint32_t got = 0;
  std::vector<uint8_t> out = decode(s.bytes(), 4, &got);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{0x80, 0x81, 0x82, 0x81}));
  EXPECT_EQ(out[4], 0xEE);
}

TEST(SoundDifferential, SixteenBitCarryReachesTheHighByte) {
  Bits s;
  s.field(1 | 4, 3);  // data, mono, 16-bit
  s.tree({1});        // low delta byte: always 1, coded in no bits
  s.tree({0});        // high delta byte: always 0
  s.field(0x00, 8);   // first sample, high byte first
  s.field(0xFF, 8);
  std::vector<uint8_t> out = decode(s.bytes(), 6);
  // 0x00FF, 0x0100, 0x0101 little-endian.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6),
            (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0x01, 0x01, 0x01}));
}

TEST(SoundDifferential, SixteenBitHighDeltaAndWrapAtFullScale) {
  Bits s;
  s.field(1 | 4, 3);
  s.tree({0x01, 0x00});  // low: code 0 -> 1, code 1 -> 0
  s.tree({0x00, 0x80});  // high: code 0 -> 0, code 1 -> 0x80
  s.field(0x7F, 8);
  s.field(0xFF, 8);  // 0x7FFF
  s.bit(0);          // low +1
  s.bit(0);          // high +0 -> 0x8000
  s.bit(1);          // low +0
  s.bit(1);          // high +0x80 -> 0x0000 (wraps)
  std::vector<uint8_t> out = decode(s.bytes(), 6);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6),
            (std::vector<uint8_t>{0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}));
}

TEST(SoundDifferential, StereoFirstValuesComeChannelOneFirst) {
  Bits s;
  s.field(1 | 2, 3);  // data, stereo, 8-bit
  s.tree({1});        // channel 0: +1 each
  s.tree({0xFE});     // channel 1: -2 each
  s.field(0x10, 8);   // channel 1
  s.field(0x20, 8);   // channel 0
  std::vector<uint8_t> out = decode(s.bytes(), 6);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6),
            (std::vector<uint8_t>{0x20, 0x10, 0x21, 0x0E, 0x22, 0x0C}));
}

TEST(SoundDifferential, SixteenBitStereoUsesFourTreesInOrder) {
  Bits s;
  s.field(7, 3);
  s.tree({1});  // channel 0 low
  s.tree({0});  // channel 0 high
  s.tree({0});  // channel 1 low
  s.tree({1});  // channel 1 high
  s.field(0x12, 8);  // channel 1 = 0x1234
  s.field(0x34, 8);
  s.field(0xAB, 8);  // channel 0 = 0xABCD
  s.field(0xCD, 8);
  std::vector<uint8_t> out = decode(s.bytes(), 8);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
            (std::vector<uint8_t>{0xCD, 0xAB, 0x34, 0x12, 0xCE, 0xAB, 0x34, 0x13}));
}

TEST(SoundDifferential, WritesWrapAroundTheRingEnd) {
  Bits s;
  s.field(1, 3);
  s.tree({1});
  s.field(0x10, 8);
  Work work;
  std::vector<uint8_t> ring(8, 0xEE);
  const uint32_t got = decode_differential(s.bytes().data(), static_cast<uint32_t>(s.bytes().size()), 5, work.area,
                                           ring.data(), ring.data() + 6, ring.data() + 4);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(ring, (std::vector<uint8_t>{0x12, 0x13, 0x14, 0xEE, 0x10, 0x11, 0xEE, 0xEE}));
}

TEST(SoundDifferential, StopsAtTheStatedSizeEvenInsideASample) {
  Bits s;
  s.field(1 | 4, 3);
  s.tree({1});
  s.tree({0});
  s.field(0, 16);
  std::vector<uint8_t> out = decode(s.bytes(), 3);
  EXPECT_EQ(out[2], 0x01);
  EXPECT_EQ(out[3], 0xEE);
}

TEST(SoundDifferential, NothingIsWrittenForEmptyOrUnreadableStreams) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
  };
  // A tree whose pre-order never ends (all 1 bits) needs more cells than a byte tree may have.
  const std::vector<Case> cases = {
      {"no data bit", {0x00, 0xFF}},
      {"empty stream", {}},
      {"endless tree", std::vector<uint8_t>(200, 0xFF)},
  };
  for (const Case& c : cases) {
    uint32_t got = 99;
    std::vector<uint8_t> out = decode(c.stream, 4, &got);
    EXPECT_EQ(got, 0u) << c.name;
    EXPECT_EQ(out[0], 0xEE) << c.name;
  }
}

TEST(SoundDifferential, AStreamThatEndsEarlyReadsZeroBitsAndStaysInside) {
  Bits s;
  s.field(1, 3);
  s.tree({5, 7});
  s.field(0x40, 8);
  // No deltas follow: the reader sees zero bits (code 0 -> +5) and still stops at the stated size.
  std::vector<uint8_t> out = decode(s.bytes(), 4);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), (std::vector<uint8_t>{0x40, 0x45, 0x4A, 0x4F, 0xEE}));
}

}  // namespace
