// Block choice of the encoder: block types, run codes, VXL4 full-block modes and symbol order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/vexil/encode_blocks.h"

namespace {

struct Event {
  int tree;  // -1 for raw bits
  uint32_t value;
  uint32_t count;  // raw bits only
  bool operator==(const Event& o) const { return tree == o.tree && value == o.value && count == o.count; }
};

class Recorder : public EncodeSymbolSink {
 public:
  void symbol(int tree, uint16_t value) override { events.push_back({tree, value, 0}); }
  void bits(uint32_t value, uint32_t count) override { events.push_back({-1, value, count}); }
  std::vector<uint16_t> descriptors() const {
    std::vector<uint16_t> d;
    for (const Event& e : events)
      if (e.tree == VEXIL_TREE_BLOCKS) d.push_back(static_cast<uint16_t>(e.value));
    return d;
  }
  std::vector<Event> events;
};

uint16_t desc(uint16_t type, uint32_t code, uint8_t colour = 0) {
  return static_cast<uint16_t>(type | (code << 2) | (colour << 8));
}

// A picture of width x 4 pixels (one block row) whose blocks are given 4x4 patterns.
std::vector<uint8_t> row_of_blocks(const std::vector<std::vector<uint8_t>>& blocks) {
  const size_t w = 4 * blocks.size();
  std::vector<uint8_t> pic(w * 4);
  for (size_t b = 0; b < blocks.size(); ++b)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) pic[r * w + 4 * b + c] = blocks[b][4 * r + c];
  return pic;
}

TEST(EncodeRunLength, Table) {
  const uint32_t cases[][2] = {{0, 1}, {1, 2}, {58, 59}, {59, 128}, {60, 256}, {61, 512}, {62, 1024}, {63, 2048}};
  for (const auto& c : cases) EXPECT_EQ(EncodeRunLength(c[0]), c[1]) << c[0];
}

// A run of n unchanged blocks followed by one changed block: the run is split into the fewest codes.
TEST(EncodeVideoFrame, SkipRunsUseTheLongestFittingCodes) {
  struct Case {
    uint32_t run;
    std::vector<uint32_t> codes;
  } cases[] = {
      {1, {0}}, {59, {58}}, {60, {58, 0}}, {128, {59}}, {129, {59, 0}}, {300, {60, 43}},
      {2048 + 2047, {63, 62, 61, 60, 59, 58, 58, 8}},
  };
  for (const Case& c : cases) {
    const uint32_t blocks = c.run + 1, w = 4 * blocks;
    std::vector<uint8_t> prev(w * 4, 7), cur = prev;
    cur[w * 4 - 1] = 9;  // last block becomes two-coloured
    Recorder rec;
    EncodeVideoFrame(cur.data(), prev.data(), w, 4, true, &rec, nullptr);
    std::vector<uint16_t> want;
    for (uint32_t code : c.codes) want.push_back(desc(VEXIL_BLOCK_SKIP, code));
    want.push_back(desc(VEXIL_BLOCK_MONO, 0));
    EXPECT_EQ(rec.descriptors(), want) << "run " << c.run;
  }
}

// The decoder stops at the last block, so the frame's final run takes one code that reaches the end.
TEST(EncodeVideoFrame, FinalRunMayOvershootTheFrame) {
  const uint32_t cases[][2] = {{1, 0}, {59, 58}, {60, 59}, {200, 60}, {2048, 63}};
  for (const auto& c : cases) {
    const uint32_t w = 4 * c[0];
    std::vector<uint8_t> pic(w * 4, 3);
    Recorder rec;
    EncodeVideoFrame(pic.data(), pic.data(), w, 4, true, &rec, nullptr);
    EXPECT_EQ(rec.descriptors(), std::vector<uint16_t>{desc(VEXIL_BLOCK_SKIP, c[1])}) << c[0];
  }
  // Longer than the longest code: 4096 = 2048 + the rest in one overshooting code.
  std::vector<uint8_t> big(4 * 4096 * 4, 3);
  Recorder rec;
  EncodeVideoFrame(big.data(), big.data(), 4 * 4096, 4, true, &rec, nullptr);
  EXPECT_EQ(rec.descriptors(), (std::vector<uint16_t>{desc(VEXIL_BLOCK_SKIP, 63), desc(VEXIL_BLOCK_SKIP, 63)}));
}

TEST(EncodeVideoFrame, FirstFrameSkipsNothingAndSolidRunsCarryTheirColour) {
  std::vector<uint8_t> solid5(16, 5), solid6(16, 6);
  auto pic = row_of_blocks({solid5, solid5, solid6});
  Recorder rec;
  EncodeBlockCounts counts;
  EncodeVideoFrame(pic.data(), nullptr, 12, 4, false, &rec, &counts);
  EXPECT_EQ(rec.descriptors(), (std::vector<uint16_t>{desc(VEXIL_BLOCK_SOLID, 1, 5), desc(VEXIL_BLOCK_SOLID, 0, 6)}));
  EXPECT_EQ(rec.events.size(), 2u);  // solid blocks carry no further symbols
  EXPECT_EQ(counts.solid, 3u);
  EXPECT_EQ(counts.skip, 0u);
}

// An unchanged block of the run's fill colour stays inside the solid run instead of breaking it.
TEST(EncodeVideoFrame, UnchangedSolidBlockExtendsASolidRun) {
  std::vector<uint8_t> solid5(16, 5), solid2(16, 2);
  auto prev = row_of_blocks({solid2, solid5, solid2});
  auto cur = row_of_blocks({solid5, solid5, solid5});
  Recorder rec;
  EncodeVideoFrame(cur.data(), prev.data(), 12, 4, true, &rec, nullptr);
  EXPECT_EQ(rec.descriptors(), std::vector<uint16_t>{desc(VEXIL_BLOCK_SOLID, 2, 5)});
}

TEST(EncodeVideoFrame, MonoBlockGivesTheLowerColourToMaskZero) {
  std::vector<uint8_t> b(16, 0x2A);
  b[0] = 0x15;  // the top-left pixel is the lower colour
  auto pic = row_of_blocks({b});
  Recorder rec;
  EncodeVideoFrame(pic.data(), nullptr, 4, 4, true, &rec, nullptr);
  std::vector<Event> want = {{VEXIL_TREE_BLOCKS, desc(VEXIL_BLOCK_MONO, 0), 0},
                             {VEXIL_TREE_COLOURS, 0x2A15, 0},
                             {VEXIL_TREE_MASKS, 0xFFFE, 0}};
  EXPECT_EQ(rec.events, want);
}

// Full blocks: the pixel-pair symbols and, in VXL4, the mode prefix and the compact modes.
TEST(EncodeVideoFrame, FullBlockModes) {
  const std::vector<uint8_t> doubled = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  const std::vector<uint8_t> half = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8};
  std::vector<uint8_t> normal(16);
  for (int i = 0; i < 16; ++i) normal[i] = static_cast<uint8_t>(i + 10);
  const int P = VEXIL_TREE_PIXELS;
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    bool vxl4;
    std::vector<Event> tail;  // events after the descriptor
  } cases[] = {
      {"doubled", doubled, true, {{-1, 1, 1}, {P, 0x0201, 0}, {P, 0x0403, 0}}},
      {"half-height", half, true, {{-1, 2, 2}, {P, 0x0403, 0}, {P, 0x0201, 0}, {P, 0x0807, 0}, {P, 0x0605, 0}}},
      {"normal", normal, true,
       {{-1, 0, 2}, {P, 0x0D0C, 0}, {P, 0x0B0A, 0}, {P, 0x1110, 0}, {P, 0x0F0E, 0},
        {P, 0x1514, 0}, {P, 0x1312, 0}, {P, 0x1918, 0}, {P, 0x1716, 0}}},
      {"doubled in VXL2", doubled, false,
       {{P, 0x0202, 0}, {P, 0x0101, 0}, {P, 0x0202, 0}, {P, 0x0101, 0},
        {P, 0x0404, 0}, {P, 0x0303, 0}, {P, 0x0404, 0}, {P, 0x0303, 0}}},
  };
  for (const Case& c : cases) {
    auto pic = row_of_blocks({c.block});
    Recorder rec;
    EncodeVideoFrame(pic.data(), nullptr, 4, 4, c.vxl4, &rec, nullptr);
    std::vector<Event> want = {{VEXIL_TREE_BLOCKS, desc(VEXIL_BLOCK_FULL, 0), 0}};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(rec.events, want) << c.name;
  }
}

// Full blocks of different VXL4 modes never share a run, since the mode belongs to the run.
TEST(EncodeVideoFrame, FullRunsSplitByMode) {
  const std::vector<uint8_t> doubled = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  std::vector<uint8_t> normal(16);
  for (int i = 0; i < 16; ++i) normal[i] = static_cast<uint8_t>(i);
  auto pic = row_of_blocks({doubled, doubled, normal, doubled});
  Recorder rec;
  EncodeBlockCounts counts;
  EncodeVideoFrame(pic.data(), nullptr, 16, 4, true, &rec, &counts);
  EXPECT_EQ(rec.descriptors(), (std::vector<uint16_t>{desc(VEXIL_BLOCK_FULL, 1), desc(VEXIL_BLOCK_FULL, 0),
                                                      desc(VEXIL_BLOCK_FULL, 0)}));
  EXPECT_EQ(counts.doubled, 3u);
  EXPECT_EQ(counts.full, 4u);
}

}  // namespace
