// Block choice for one video frame: splits the picture into 4x4 blocks, picks skip, solid, mono or full
// coding (and the compact full-block modes of VXL4), groups them into runs and emits the symbols.
#pragma once

#include <cstdint>

// Block types as they appear in the low two bits of a block descriptor.
constexpr uint16_t VEXIL_BLOCK_MONO = 0;
constexpr uint16_t VEXIL_BLOCK_FULL = 1;
constexpr uint16_t VEXIL_BLOCK_SKIP = 2;
constexpr uint16_t VEXIL_BLOCK_SOLID = 3;

// The four code trees, by index.
constexpr int VEXIL_TREE_MASKS = 0;
constexpr int VEXIL_TREE_COLOURS = 1;
constexpr int VEXIL_TREE_PIXELS = 2;
constexpr int VEXIL_TREE_BLOCKS = 3;

// Number of blocks covered by run code r (0..63).
uint32_t EncodeRunLength(uint32_t code);

// Receives the coded form of a frame in stream order: symbols of one of the four trees, and raw bits
// (the VXL4 full-run mode prefix, least significant bit first).
class EncodeSymbolSink {
 public:
  virtual ~EncodeSymbolSink() = default;
  virtual void symbol(int tree, uint16_t value) = 0;
  virtual void bits(uint32_t value, uint32_t count) = 0;
};

// Per-frame counts of what the block choice did, for reports and tests.
struct EncodeBlockCounts {
  uint32_t skip = 0, solid = 0, mono = 0, full = 0;
  uint32_t doubled = 0, half_height = 0;  // full blocks in the compact VXL4 modes
  uint32_t descriptors = 0;
};

// Codes the video data of one frame. cur is the picture to show, prev the picture the decoder's buffer
// holds before this frame, or null when it is unknown (then no block is skipped). Both are width x height
// bytes, rows top to bottom, width bytes apart; width and height are multiples of 4 and non-zero.
// vxl4 enables the doubled and half-height full-block modes. counts may be null.
void EncodeVideoFrame(const uint8_t* cur, const uint8_t* prev, uint32_t width, uint32_t height, bool vxl4,
                      EncodeSymbolSink* sink, EncodeBlockCounts* counts);
