// Block choice for one video frame: splits the picture into 4x4 blocks, picks skip, solid, mono or full
// coding (and the compact full-block modes of VXL4), groups them into runs and emits the symbols.
#include "tools/vexil/encode_blocks.h"

#include <cstring>
#include <vector>

namespace {

// How the blocks of a full run are coded in VXL4 files; VXL2 files only know FULL_NORMAL.
enum FullMode : uint8_t { FULL_NORMAL = 0, FULL_HALF = 1, FULL_DOUBLED = 2 };

// What one block becomes. Two neighbouring blocks share a run when their kinds are equal.
struct BlockKind {
  uint16_t type = VEXIL_BLOCK_SKIP;
  uint8_t colour = 0;  // solid blocks: the fill colour
  uint8_t mode = FULL_NORMAL;  // full blocks in VXL4
  bool operator==(const BlockKind& o) const {
    return type == o.type && colour == o.colour && mode == o.mode;
  }
};

struct Block {
  uint8_t p[4][4];  // rows, then columns
};

void load_block(const uint8_t* pic, uint32_t width, uint32_t bx, uint32_t by, Block* b) {
  const uint8_t* row = pic + static_cast<size_t>(by) * 4 * width + bx * 4;
  for (int r = 0; r < 4; ++r, row += width) memcpy(b->p[r], row, 4);
}

bool same_block(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t bx, uint32_t by) {
  size_t off = static_cast<size_t>(by) * 4 * width + bx * 4;
  for (int r = 0; r < 4; ++r, off += width)
    if (memcmp(a + off, b + off, 4) != 0) return false;
  return true;
}

BlockKind classify(const Block& b, bool vxl4) {
  BlockKind k;
  uint8_t first = b.p[0][0], second = first;
  int colours = 1;
  for (int r = 0; r < 4 && colours <= 2; ++r)
    for (int c = 0; c < 4; ++c) {
      uint8_t v = b.p[r][c];
      if (v == first || (colours == 2 && v == second)) continue;
      if (colours == 1) second = v;
      ++colours;
      if (colours > 2) break;
    }
  if (colours == 1) {
    k.type = VEXIL_BLOCK_SOLID;
    k.colour = first;
  } else if (colours == 2) {
    k.type = VEXIL_BLOCK_MONO;
  } else {
    k.type = VEXIL_BLOCK_FULL;
    if (vxl4 && memcmp(b.p[0], b.p[1], 4) == 0 && memcmp(b.p[2], b.p[3], 4) == 0) {
      bool pairs = b.p[0][0] == b.p[0][1] && b.p[0][2] == b.p[0][3] && b.p[2][0] == b.p[2][1] &&
                   b.p[2][2] == b.p[2][3];
      k.mode = pairs ? FULL_DOUBLED : FULL_HALF;
    }
  }
  return k;
}

uint16_t pair(uint8_t low, uint8_t high) { return static_cast<uint16_t>(low | (high << 8)); }

// One stored row of a full block: pixels 2 and 3 first, then pixels 0 and 1.
void emit_row(const uint8_t* row, EncodeSymbolSink* sink) {
  sink->symbol(VEXIL_TREE_PIXELS, pair(row[2], row[3]));
  sink->symbol(VEXIL_TREE_PIXELS, pair(row[0], row[1]));
}

void emit_block(const Block& b, const BlockKind& k, EncodeSymbolSink* sink) {
  if (k.type == VEXIL_BLOCK_MONO) {
    // The lower colour takes mask bits 0, so a colour pair always has one form.
    uint8_t lo = b.p[0][0], hi = b.p[0][0];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        if (b.p[r][c] < lo) lo = b.p[r][c];
        if (b.p[r][c] > hi) hi = b.p[r][c];
      }
    uint16_t mask = 0;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (b.p[r][c] == hi) mask |= static_cast<uint16_t>(1u << (4 * r + c));
    sink->symbol(VEXIL_TREE_COLOURS, pair(lo, hi));
    sink->symbol(VEXIL_TREE_MASKS, mask);
  } else if (k.type == VEXIL_BLOCK_FULL) {
    switch (k.mode) {
      case FULL_DOUBLED:
        sink->symbol(VEXIL_TREE_PIXELS, pair(b.p[0][0], b.p[0][2]));
        sink->symbol(VEXIL_TREE_PIXELS, pair(b.p[2][0], b.p[2][2]));
        break;
      case FULL_HALF:
        emit_row(b.p[0], sink);
        emit_row(b.p[2], sink);
        break;
      default:
        for (int r = 0; r < 4; ++r) emit_row(b.p[r], sink);
    }
  }
}

// Mode prefix after the descriptor of a VXL4 full run: 1 doubled; 0,1 half-height; 0,0 normal.
void emit_mode_prefix(uint8_t mode, EncodeSymbolSink* sink) {
  if (mode == FULL_DOUBLED)
    sink->bits(1, 1);
  else if (mode == FULL_HALF)
    sink->bits(2, 2);
  else
    sink->bits(0, 2);
}

// Largest run code covering at most n blocks (n >= 1).
uint32_t code_at_most(uint32_t n) {
  uint32_t code = 0;
  for (uint32_t r = 0; r < 64; ++r)
    if (EncodeRunLength(r) <= n) code = r;
  return code;
}

// Smallest run code covering at least n blocks, or 64 when no code is that long.
uint32_t code_at_least(uint32_t n) {
  for (uint32_t r = 0; r < 64; ++r)
    if (EncodeRunLength(r) >= n) return r;
  return 64;
}

}  // namespace

uint32_t EncodeRunLength(uint32_t code) {
  if (code <= 58) return code + 1;
  return 128u << (code - 59);
}

void EncodeVideoFrame(const uint8_t* cur, const uint8_t* prev, uint32_t width, uint32_t height, bool vxl4,
                      EncodeSymbolSink* sink, EncodeBlockCounts* counts) {
  const uint32_t bw = width / 4, bh = height / 4, total = bw * bh;
  std::vector<BlockKind> kinds(total);
  for (uint32_t by = 0, i = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx, ++i) {
      Block b;
      load_block(cur, width, bx, by, &b);
      BlockKind k = classify(b, vxl4);
      if (prev && same_block(cur, prev, width, bx, by)) {
        // An unchanged block is skipped, except that it costs nothing inside a solid run of its colour.
        bool extends_solid = i > 0 && k.type == VEXIL_BLOCK_SOLID && kinds[i - 1] == k;
        if (!extends_solid) k = BlockKind();
      }
      kinds[i] = k;
    }

  EncodeBlockCounts local;
  EncodeBlockCounts* n = counts ? counts : &local;
  uint32_t i = 0;
  while (i < total) {
    const BlockKind k = kinds[i];
    uint32_t end = i + 1;
    while (end < total && kinds[end] == k) ++end;
    uint32_t left = end - i;
    while (left > 0) {
      // The decoder stops at the frame's last block, so the frame's final run may use a longer code.
      uint32_t code = end == total ? code_at_least(left) : 64;
      if (code == 64) code = code_at_most(left);
      uint32_t covered = EncodeRunLength(code);
      if (covered > left) covered = left;
      uint16_t colour = k.type == VEXIL_BLOCK_SOLID ? k.colour : 0;
      sink->symbol(VEXIL_TREE_BLOCKS, static_cast<uint16_t>(k.type | (code << 2) | (colour << 8)));
      ++n->descriptors;
      if (k.type == VEXIL_BLOCK_FULL && vxl4) emit_mode_prefix(k.mode, sink);
      for (uint32_t j = i; j < i + covered; ++j) {
        if (k.type == VEXIL_BLOCK_MONO || k.type == VEXIL_BLOCK_FULL) {
          Block b;
          load_block(cur, width, j % bw, j / bw, &b);
          emit_block(b, k, sink);
        }
      }
      switch (k.type) {
        case VEXIL_BLOCK_SKIP: n->skip += covered; break;
        case VEXIL_BLOCK_SOLID: n->solid += covered; break;
        case VEXIL_BLOCK_MONO: n->mono += covered; break;
        default:
          n->full += covered;
          if (k.mode == FULL_DOUBLED) n->doubled += covered;
          if (k.mode == FULL_HALF) n->half_height += covered;
      }
      i += covered;
      left -= covered;
    }
  }
}
