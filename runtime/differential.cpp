// The differential Huffman sound decoder: reads the stream's byte trees and first samples, then adds
// each channel's deltas sample by sample, writing straight into a ring.
#include "runtime/differential.h"

#include "runtime/bitreader.h"

namespace {

constexpr uint32_t kTreeCells = 2048 / 4;
constexpr uint32_t kLeaf = 0x80000000u;  // a leaf cell holds its value with the top bit set
constexpr uint32_t kNone = 0xFFFFFFFFu;  // bottom of the stack of inner cells waiting for a 1-child

// Reads a byte tree (pre-order: 1 = inner node followed by its 0-child and 1-child, 0 = leaf followed
// by its 8-bit value; then a 0 end bit) into cells[0..512). An inner cell ends up holding the distance
// in cells to its 1-child; its 0-child is the next cell. Inner cells waiting for their 1-child's
// position are chained through their own cells.
bool read_byte_tree(VexilBitReader* br, uint32_t* cells) {
  uint32_t n = 0;
  uint32_t top = kNone;
  for (;;) {
    if (n >= kTreeCells) return false;
    if (bits_read_bit(br)) {
      cells[n] = top;
      top = n++;
      continue;
    }
    cells[n++] = kLeaf | bits_read(br, 8);
    if (top == kNone) break;
    const uint32_t p = top;
    top = cells[p];
    cells[p] = n - p;
  }
  return bits_read_bit(br) == 0;
}

// Walks a tree built by read_byte_tree; every distance points forward inside it, so the walk ends.
uint32_t walk(VexilBitReader* br, const uint32_t* cells) {
  uint32_t i = 0;
  while (!(cells[i] & kLeaf)) i += bits_read_bit(br) ? cells[i] : 1;
  return cells[i] & 0xFF;
}

// Writes bytes into the ring, wrapping, and counts down what may still be written.
struct RingWriter {
  uint8_t* start;
  uint8_t* end;
  uint8_t* at;
  uint32_t left;
  bool put(uint8_t b) {
    if (left == 0) return false;
    *at++ = b;
    if (at == end) at = start;
    return --left != 0;
  }
};

}  // namespace

uint32_t decode_differential(const uint8_t* data, uint32_t data_size, uint32_t pcm_bytes, void* work,
                             uint8_t* ring_start, uint8_t* ring_end, uint8_t* write_pos, bool* damaged) {
  if (pcm_bytes == 0 || !work || !ring_start || ring_end <= ring_start || write_pos < ring_start ||
      write_pos >= ring_end)
    return 0;
  VexilBitReader br;
  bits_init(&br, data, data ? data_size : 0, 0);
  if (!bits_read_bit(&br)) return 0;
  const unsigned channels = bits_read_bit(&br) ? 2 : 1;
  const bool wide = bits_read_bit(&br) != 0;
  const unsigned per_channel = wide ? 2 : 1;
  const unsigned tree_count = channels * per_channel;
  uint32_t* cells = static_cast<uint32_t*>(work);
  for (unsigned t = 0; t < tree_count; ++t) {
    bits_read_bit(&br);  // the tree-present bit: always a tree here
    if (!read_byte_tree(&br, cells + t * kTreeCells)) {
      if (damaged) *damaged = true;
      return 0;
    }
  }
  // First samples: channel 1 before channel 0; a 16-bit value high byte first.
  uint32_t sample[2] = {0, 0};
  for (unsigned c = channels; c-- > 0;) {
    uint32_t v = bits_read(&br, 8);
    if (wide) v = v << 8 | bits_read(&br, 8);
    sample[c] = v;
  }
  RingWriter out{ring_start, ring_end, write_pos, pcm_bytes};
  const uint32_t mask = wide ? 0xFFFF : 0xFF;
  bool more = true;
  for (unsigned c = 0; c < channels && more; ++c) {
    more = out.put(static_cast<uint8_t>(sample[c]));
    if (wide && more) more = out.put(static_cast<uint8_t>(sample[c] >> 8));
  }
  while (more) {
    for (unsigned c = 0; c < channels && more; ++c) {
      const uint32_t* tree = cells + c * per_channel * kTreeCells;
      uint32_t delta = walk(&br, tree);
      if (wide) delta |= walk(&br, tree + kTreeCells) << 8;
      sample[c] = (sample[c] + delta) & mask;
      more = out.put(static_cast<uint8_t>(sample[c]));
      if (wide && more) more = out.put(static_cast<uint8_t>(sample[c] >> 8));
    }
  }
  if (damaged && bits_overrun(&br, data_size)) *damaged = true;
  return pcm_bytes;
}
