// A deliberately plain decoder of Vexilor movies (video and palette only) for checking encoders and the
// fast runtime decoder against: whole file in memory, trees as node lists, one pixel at a time.
#include "tools/reference_decoder.h"

#include <cstring>

#include "platform/byteorder.h"

namespace refdec {
namespace {

// Least-significant-bit-first reader over [begin, end); past the end it yields zeros and notes it.
struct BitReader {
  const uint8_t* data;
  size_t bytes;
  size_t pos = 0;  // in bits
  bool overrun = false;
  BitReader(const uint8_t* d, size_t n) : data(d), bytes(n) {}
  uint32_t bit() {
    // overrun stays set once any read goes past the end. Callers check it after reading instead of
    // after each bit.
    if (pos >= bytes * 8) {
      overrun = true;
      return 0;
    }
    // Bit pos comes from byte pos / 8, at bit pos % 8, low bit first. bits(n) puts the first bit
    // read into bit 0, so bits(3) over the byte 0b00000110 gives 6.
    uint32_t b = (data[pos >> 3] >> (pos & 7)) & 1;
    ++pos;
    return b;
  }
  uint32_t bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= bit() << i;
    return v;
  }
};

struct Node {
  int child[2] = {-1, -1};  // both -1 for a leaf
  uint16_t value = 0;
  int slot = -1;            // recent-value slot of this leaf, -1 for none
};

struct Tree {
  bool present = false;
  std::vector<Node> nodes;  // pre-order, root first
  // slot_leaf[s] is the index of the one leaf that stands for recent[s], or -1 when no leaf does.
  // recent holds the values those leaves decode to.
  int slot_leaf[3] = {-1, -1, -1};
  uint16_t recent[3] = {};
};

bool bad(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Pre-order node list; leaf values come from read_leaf. Returns the index of the subtree's root.
template <class LeafFn>
int read_nodes(BitReader* in, std::vector<Node>* nodes, LeafFn read_leaf, int depth, bool* ok) {
  // The depth and node-count limits stop damaged data from recursing or growing without bound. On
  // failure the function returns 0 and the caller must check ok.
  if (depth > 64 || nodes->size() > 2 * 65536 + 8 || in->overrun) {
    *ok = false;
    return 0;
  }
  int self = static_cast<int>(nodes->size());
  nodes->push_back(Node());
  // A 1 bit starts an internal node whose two subtrees follow in order, and a 0 bit is a leaf
  // whose value comes straight after.
  if (in->bit()) {
    int c0 = read_nodes(in, nodes, read_leaf, depth + 1, ok);
    int c1 = read_nodes(in, nodes, read_leaf, depth + 1, ok);
    (*nodes)[self].child[0] = c0;
    (*nodes)[self].child[1] = c1;
  } else {
    (*nodes)[self].value = read_leaf();
  }
  return self;
}

// Starting from node 0, the root, one bit picks a child at each internal node until a leaf is
// reached, meaning a node with child[0] < 0.
int walk(const std::vector<Node>& nodes, BitReader* in) {
  int n = 0;
  while (nodes[n].child[0] >= 0) n = nodes[n].child[in->bit()];
  return n;
}

// A byte tree as stored: pre-order nodes, then a closing 0 bit.
bool read_byte_tree(BitReader* in, std::vector<Node>* nodes) {
  bool ok = true;
  // Leaves of a byte tree hold 8-bit values, read right after their 0 bit.
  read_nodes(in, nodes, [in] { return static_cast<uint16_t>(in->bits(8)); }, 0, &ok);
  return ok && in->bit() == 0 && !in->overrun;
}

bool read_word_tree(BitReader* in, Tree* t, uint32_t* cells, std::string* error) {
  *cells = 12;  // an absent tree still has its three recent-value cells
  // A leading 0 bit means the tree is absent. decode_symbol then refuses it, and only the 12 cells
  // are counted.
  if (!in->bit()) return true;
  t->present = true;
  std::vector<Node> low, high;
  // Each byte tree has its own presence bit. A missing one is only an error if a word-tree leaf
  // needs it.
  if (in->bit() && !read_byte_tree(in, &low)) return bad(error, "bad low-byte tree");
  if (in->bit() && !read_byte_tree(in, &high)) return bad(error, "bad high-byte tree");
  uint16_t r[3];
  // Three 16-bit values come before the word tree. Leaves whose value equals one of them become
  // recent-value slots instead of fixed values.
  for (uint16_t& v : r) v = static_cast<uint16_t>(in->bits(16));
  bool ok = true, missing_byte_tree = false;
  auto leaf = [&]() -> uint16_t {
    if (low.empty() || high.empty()) {
      missing_byte_tree = true;
      return 0;
    }
    uint16_t lo = low[walk(low, in)].value;
    uint16_t hi = high[walk(high, in)].value;
    // Each leaf's value is built from a low-byte walk and then a high-byte walk, combined as lo |
    // hi << 8.
    return static_cast<uint16_t>(lo | (hi << 8));
  };
  read_nodes(in, &t->nodes, leaf, 0, &ok);
  if (!ok || missing_byte_tree || in->bit() != 0 || in->overrun) return bad(error, "bad word tree");
  for (size_t i = 0; i < t->nodes.size(); ++i) {
    Node& n = t->nodes[i];
    if (n.child[0] >= 0) continue;
    for (int s = 0; s < 3; ++s)
      if (n.value == r[s]) {
        n.slot = s;
        n.value = 0;
        // A matched leaf's own value is zeroed. If several leaves match one slot, only the last
        // keeps the slot, and the others decode to 0.
        t->slot_leaf[s] = static_cast<int>(i);  // the last leaf read wins
        break;
      }
  }
  *cells = 4 * static_cast<uint32_t>(t->nodes.size());
  for (int s = 0; s < 3; ++s)
    if (t->slot_leaf[s] < 0) *cells += 4;
  return true;
}

bool decode_symbol(Tree* t, BitReader* in, uint16_t* out) {
  if (!t->present) return false;
  int n = walk(t->nodes, in);
  const Node& leaf = t->nodes[n];
  // A slot leaf gives the current recent value only if it is the leaf kept for that slot;
  // otherwise its stored value is used.
  uint16_t v = leaf.slot >= 0 && t->slot_leaf[leaf.slot] == n ? t->recent[leaf.slot] : leaf.value;
  // The recent list is a move-to-front of depth 3, changed only when v differs from recent[0]. For
  // example, {5, 3, 1} with v = 3 becomes {3, 5, 3}.
  if (t->recent[0] != v) {
    t->recent[2] = t->recent[1];
    t->recent[1] = t->recent[0];
    t->recent[0] = v;
  }
  *out = v;
  return true;
}


// This maps 6-bit levels 0..63 onto 0..255: 63 gives 252 + 3 = 255, and 32 gives 128 + 2 = 130.
uint8_t level8(uint8_t v) { return static_cast<uint8_t>(4 * v + (v >> 4)); }

}  // namespace

bool ApplyPaletteChunk(const uint8_t* chunk, size_t size, std::array<uint8_t, 768>* pal, std::string* error) {
  // chunk[0] counts 4-byte units, so the commands end at 4 * chunk[0], which must be nonzero and
  // fit in size.
  if (size < 1 || chunk[0] == 0 || 4u * chunk[0] > size) return bad(error, "bad palette chunk length");
  const size_t end = 4u * chunk[0];
  // Copies read from this snapshot, so a copy sees the palette as it was before the chunk, even
  // for entries set earlier in this same chunk.
  const std::array<uint8_t, 768> old = *pal;
  size_t p = 1;
  int entry = 0;
  // Commands must cover exactly all 256 entries. Running out of bytes first is an error, and
  // leftover bytes after entry 255 are ignored.
  while (entry < 256) {
    if (p >= end) return bad(error, "palette commands run past the chunk");
    uint8_t c = chunk[p++];
    if (c & 0x80) {
      // A command with the top bit set keeps (c & 0x7F) + 1 entries: 0x83 keeps 4.
      int n = (c & 0x7F) + 1;
      if (entry + n > 256) return bad(error, "palette keep past entry 255");
      entry += n;  // the entries already hold the previous values
    } else if (c & 0x40) {
      // A command with 0x40 set copies (c & 0x3F) + 1 entries, taken from the old palette starting
      // at entry s, the next byte.
      int n = (c & 0x3F) + 1;
      if (p >= end) return bad(error, "palette copy cut short");
      int s = chunk[p++];
      if (entry + n > 256 || s + n > 256) return bad(error, "palette copy past entry 255");
      memcpy(pal->data() + 3 * entry, old.data() + 3 * s, 3 * n);
      entry += n;
    } else {
      // Otherwise c itself is the red level, and green and blue follow, each at most 63.
      if (p + 2 > end) return bad(error, "palette set cut short");
      uint8_t g = chunk[p++], b = chunk[p++];
      if (g > 63 || b > 63) return bad(error, "palette level above 63");
      (*pal)[3 * entry] = level8(c);
      (*pal)[3 * entry + 1] = level8(g);
      (*pal)[3 * entry + 2] = level8(b);
      ++entry;
    }
  }
  return true;
}

namespace {

// Codes 0..58 give runs of 1..59. Codes 59..63 give 128 << (r - 59): 128, 256, and so on up to
// 2048.
uint32_t run_length(uint32_t r) { return r <= 58 ? r + 1 : 128u << (r - 59); }

bool decode_video(Movie* m, Tree* trees, BitReader* in, std::vector<uint8_t>* pic, std::string* error) {
  // Recent values restart at zero each frame, while the trees are shared by all frames.
  for (int k = 0; k < 4; ++k) memset(trees[k].recent, 0, sizeof trees[k].recent);
  // The picture is covered by 4 x 4 blocks in row order, with bw blocks per row. A run that would
  // go past the last block is cut at total.
  const uint32_t bw = m->width / 4, total = bw * (m->height / 4);
  uint32_t pos = 0;
  auto px = [&](uint32_t block, int row, int col) -> uint8_t& {
    // With width 32, bw is 8, so block 9, row 1, column 2 is pixel y = 4 + 1 = 5, x = 4 + 2 = 6.
    return (*pic)[(block / bw * 4 + row) * m->width + block % bw * 4 + col];
  };
  auto sym = [&](int k, uint16_t* v) {
    if (!decode_symbol(&trees[k], in, v)) return bad(error, "symbol of absent tree " + std::to_string(k));
    return true;
  };
  while (pos < total) {
    uint16_t d;
    if (!sym(3, &d)) return false;
    // Tree 3's symbol holds the type in bits 0 and 1 and the run code in bits 2 to 7. For type 3
    // it also holds the fill colour in the high byte.
    int type = d & 3;
    uint32_t count = run_length((d >> 2) & 63);
    int mode = 0;  // 0 normal, 1 half-height, 2 doubled
    // Only VXL4 type-1 runs read mode bits, once per run: a 1 means doubled, 01 means half-height,
    // and 00 means normal.
    if (type == 1 && m->vxl4) mode = in->bit() ? 2 : (in->bit() ? 1 : 0);
    for (uint32_t n = 0; n < count && pos < total; ++n, ++pos) {
      // Type 2 skips blocks, leaving the previous frame's pixels.
      if (type == 2) continue;
      if (type == 3) {
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) px(pos, r, c) = static_cast<uint8_t>(d >> 8);
      } else if (type == 0) {
        uint16_t colours, mask;
        if (!sym(1, &colours) || !sym(0, &mask)) return false;
        // Mask bit b, in row-major order, picks the high byte of colours for that pixel and the
        // low byte otherwise.
        for (int b = 0; b < 16; ++b)
          px(pos, b / 4, b % 4) = static_cast<uint8_t>((mask >> b) & 1 ? colours >> 8 : colours);
      } else if (mode == 2) {
        // Each tree-2 symbol fills two rows: the low byte fills the left two columns and the high
        // byte the right two.
        for (int half = 0; half < 2; ++half) {
          uint16_t s;
          if (!sym(2, &s)) return false;
          for (int r = 2 * half; r < 2 * half + 2; ++r) {
            px(pos, r, 0) = px(pos, r, 1) = static_cast<uint8_t>(s);
            px(pos, r, 2) = px(pos, r, 3) = static_cast<uint8_t>(s >> 8);
          }
        }
      } else {
        const int rows = mode == 1 ? 2 : 4;
        for (int i = 0; i < rows; ++i) {
          uint16_t right, left;
          // The right pair's symbol comes first. In half-height mode each pair of symbols fills
          // two rows.
          if (!sym(2, &right) || !sym(2, &left)) return false;
          const int first = mode == 1 ? 2 * i : i, last = mode == 1 ? 2 * i + 1 : i;
          for (int r = first; r <= last; ++r) {
            px(pos, r, 0) = static_cast<uint8_t>(left);
            px(pos, r, 1) = static_cast<uint8_t>(left >> 8);
            px(pos, r, 2) = static_cast<uint8_t>(right);
            px(pos, r, 3) = static_cast<uint8_t>(right >> 8);
          }
        }
      }
    }
  }
  // overrun is checked once, after the whole frame, so a frame that needed bits past its end still
  // fails even though it was filled with zeros.
  if (in->overrun) return bad(error, "video data runs past the frame");
  return true;
}

}  // namespace

bool Decode(const std::vector<uint8_t>& file, Movie* m, std::string* error, uint8_t start_fill) {
  *m = Movie();
  if (file.size() < 104) return bad(error, "file shorter than a header");
  const uint8_t* h = file.data();
  if (memcmp(h, "VXL2", 4) != 0 && memcmp(h, "VXL4", 4) != 0) return bad(error, "bad magic");
  m->vxl4 = h[3] == '4';
  m->width = load_le32(h + 4);
  m->height = load_le32(h + 8);
  m->frame_count = load_le32(h + 12);
  m->frame_period = static_cast<int32_t>(load_le32(h + 16));
  m->flags = load_le32(h + 20);
  m->tree_data_size = load_le32(h + 52);
  for (int k = 0; k < 4; ++k) m->tree_size[k] = load_le32(h + 56 + 4 * k);
  if (m->width == 0 || m->height == 0 || m->width % 4 || m->height % 4 || m->width > 16384 ||
      m->height > 16384)
    return bad(error, "bad frame size");
  // Flag bit 0 adds one stored frame beyond frame_count, and every table below has n entries.
  const uint64_t n = static_cast<uint64_t>(m->frame_count) + (m->flags & 1);
  // The frame tables hold 4 bytes of size plus 1 byte of type per frame, so the trees start 104 +
  // 5n bytes in.
  uint64_t offset = 104 + 5 * n;
  // This one check covers both tables and the tree data, so the reads in the loop below stay
  // inside the file.
  if (offset + m->tree_data_size > file.size()) return bad(error, "tables or trees past the end");
  for (uint64_t i = 0; i < n; ++i) {
    m->sizes.push_back(load_le32(h + 104 + 4 * i));
    m->types.push_back(h[104 + 4 * n + i]);
  }

  Tree trees[4];
  BitReader tree_bits(h + offset, m->tree_data_size);
  for (int k = 0; k < 4; ++k)
    if (!read_word_tree(&tree_bits, &trees[k], &m->cells_needed[k], error)) return false;
  offset += m->tree_data_size;

  // The picture carries over from frame to frame, starting as start_fill. Skipped blocks therefore
  // show either that fill or an earlier frame.
  std::vector<uint8_t> pic(static_cast<size_t>(m->width) * m->height, start_fill);
  std::array<uint8_t, 768> pal{};
  for (uint64_t i = 0; i < n; ++i) {
    // The low two bits of each stored size are not part of the length.
    const uint32_t size = m->sizes[i] & ~3u;
    if (offset + size > file.size()) return bad(error, "frame " + std::to_string(i) + " past the end");
    const uint8_t* f = h + offset;
    size_t at = 0;
    // Type bit 0 means the frame starts with a palette chunk, whose length is 4 times its first
    // byte.
    if (m->types[i] & 1) {
      if (!ApplyPaletteChunk(f, size, &pal, error)) return false;
      at = 4u * f[0];
    }
    // Type bits 1 to 7 each mark a sound chunk. Each starts with a 32-bit length that counts
    // itself, so it must be at least 4, and the chunk is skipped.
    for (int k = 0; k < 7; ++k) {
      if (!(m->types[i] & (2 << k))) continue;
      if (at + 4 > size || load_le32(f + at) < 4 || load_le32(f + at) > size - at) return bad(error, "bad sound chunk");
      at += load_le32(f + at);
    }
    BitReader video(f + at, size - at);
    if (!decode_video(m, trees, &video, &pic, error)) return false;
    m->pictures.push_back(pic);
    m->palettes.push_back(pal);
    // Bits used are rounded up to whole bytes. For example, 81 bits read from a 16-byte video part
    // leave 16 - 11 = 5 bytes unread.
    m->unread_bytes.push_back(static_cast<uint32_t>(size - at - (video.pos + 7) / 8));
    offset += size;
  }
  return true;
}

}  // namespace refdec
