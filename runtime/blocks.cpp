// Video block decoding: one decode loop per (pixel size, doubled rows, file version), picked once per
// frame from a table, writing 4x4 blocks into the output binding and keeping the change map.
#include "runtime/blocks.h"

#include <cstring>

#include "runtime/bitreader.h"
#include "runtime/movie.h"
#include "runtime/output.h"
#include "runtime/trees.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the block writers store little-endian rows"
#endif

const uint16_t VEXIL_RUN_TABLE[64] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  16,  17,  18,  19,   20,   21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,  38,  39,  40,  41,   42,   43, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

namespace {

enum BlockType : uint32_t { kMono = 0, kFull = 1, kSkip = 2, kSolid = 3 };
enum Tree : unsigned { kMaskTree = 0, kColourTree = 1, kPixelTree = 2, kDescTree = 3 };

// Row masks: kMask8[m] expands mask byte m (two block rows of four bits) into 0xFF bytes, the first
// row in the low 32 bits; kMask16[n] expands one row nibble into 0xFFFF pixels.
struct MaskTables {
  uint64_t m8[256];
  uint64_t m16[16];
  MaskTables() {
    for (uint32_t m = 0; m < 256; ++m) {
      uint64_t v = 0;
      for (int i = 0; i < 8; ++i)
        if (m >> i & 1) v |= uint64_t(0xFF) << (8 * i);
      m8[m] = v;
    }
    for (uint32_t n = 0; n < 16; ++n) {
      uint64_t v = 0;
      for (int i = 0; i < 4; ++i)
        if (n >> i & 1) v |= uint64_t(0xFFFF) << (16 * i);
      m16[n] = v;
    }
  }
};
const MaskTables kMasks;

// Pixel kinds. A Row is four output pixels as one little-endian word.
struct Px8 {
  using Row = uint32_t;
  static Row solid(const uint16_t*, uint32_t c) { return (c & 0xFF) * 0x01010101u; }
  // Pixels 0, 1 from pair01 and 2, 3 from pair23 (low byte the left pixel).
  static Row pairs(const uint16_t*, uint32_t pair01, uint32_t pair23) { return pair01 | pair23 << 16; }
  // a a b b from the pair (a low, b high).
  static Row widened(const uint16_t*, uint32_t ab) {
    const uint32_t a = ab & 0xFF, b = ab >> 8;
    return (a | b << 16) * 0x0101u;
  }
  // Two rows of a mono block from mask byte m: row 0 in first, row 1 in second.
  static void mono(const uint16_t*, uint32_t c0, uint32_t c1, uint32_t m, Row* first, Row* second) {
    const uint64_t mask = kMasks.m8[m];
    const uint64_t a = uint64_t(c0 * 0x01010101u) * 0x100000001ull;
    const uint64_t b = uint64_t(c1 * 0x01010101u) * 0x100000001ull;
    const uint64_t v = (a & ~mask) | (b & mask);
    *first = static_cast<Row>(v);
    *second = static_cast<Row>(v >> 32);
  }
};

struct Px16 {
  using Row = uint64_t;
  static Row solid(const uint16_t* ct, uint32_t c) { return ct[c & 0xFF] * 0x0001000100010001ull; }
  static Row pairs(const uint16_t* ct, uint32_t pair01, uint32_t pair23) {
    return uint64_t(ct[pair01 & 0xFF]) | uint64_t(ct[pair01 >> 8]) << 16 | uint64_t(ct[pair23 & 0xFF]) << 32 |
           uint64_t(ct[pair23 >> 8]) << 48;
  }
  static Row widened(const uint16_t* ct, uint32_t ab) {
    const uint64_t a = ct[ab & 0xFF], b = ct[ab >> 8];
    return (a | b << 32) * 0x00010001u;
  }
  static void mono(const uint16_t* ct, uint32_t c0, uint32_t c1, uint32_t m, Row* first, Row* second) {
    const uint64_t a = ct[c0] * 0x0001000100010001ull, b = ct[c1] * 0x0001000100010001ull;
    const uint64_t m0 = kMasks.m16[m & 15], m1 = kMasks.m16[m >> 4];
    *first = (a & ~m0) | (b & m0);
    *second = (a & ~m1) | (b & m1);
  }
};

// The state one frame's decode works on. Output positions are byte offsets from out->first, so that
// no pointer is formed outside the buffer.
struct Frame {
  VexilOutput* out;
  void* trees;
  VexilBitReader br;
  const uint16_t* ct;
  uint8_t* map;
  uint32_t total;     // blocks in the frame
  uint32_t settled;   // M: change map settled up to this block (multiple of 16)
  uint32_t any_written;
};

// Writes whole rows of one stored row position; with doubled display also the copy below.
template <typename P, bool kDoubled>
inline void put(uint8_t* p, intptr_t dup, typename P::Row row) {
  memcpy(p, &row, sizeof row);
  if (kDoubled) memcpy(p + dup, &row, sizeof row);
}

template <typename P, bool kDoubled>
struct Writer {
  using Row = typename P::Row;
  intptr_t rs, dup;
  const uint16_t* ct;

  void rows(uint8_t* p, Row r0, Row r1, Row r2, Row r3) const {
    put<P, kDoubled>(p, dup, r0);
    put<P, kDoubled>(p + rs, dup, r1);
    put<P, kDoubled>(p + 2 * rs, dup, r2);
    put<P, kDoubled>(p + 3 * rs, dup, r3);
  }
  void mono(uint8_t* p, uint32_t colours, uint32_t mask) const {
    Row r0, r1, r2, r3;
    P::mono(ct, colours & 0xFF, colours >> 8, mask & 0xFF, &r0, &r1);
    P::mono(ct, colours & 0xFF, colours >> 8, mask >> 8, &r2, &r3);
    rows(p, r0, r1, r2, r3);
  }
};

// Visits count blocks from the frame position (block b, offset off of the block, offset row_off of its
// block row start, column bx) and calls fn(offset) for each.
struct Cursor {
  uint32_t b = 0, bx = 0;
  intptr_t off = 0, row_off = 0;
};

template <typename Fn>
inline void each_block(const VexilOutput* out, Cursor* c, uint32_t count, Fn fn) {
  while (count > 0) {
    uint32_t n = out->blocks_per_row - c->bx;
    if (n > count) n = count;
    for (uint32_t i = 0; i < n; ++i) {
      fn(c->off);
      c->off += out->block_step;
    }
    count -= n;
    c->b += n;
    c->bx += n;
    if (c->bx == out->blocks_per_row) {
      c->bx = 0;
      c->row_off += out->block_row_step;
      c->off = c->row_off;
    }
  }
}

// Moves the cursor count blocks on without writing.
inline void skip_blocks(const VexilOutput* out, Cursor* c, uint32_t count) {
  c->b += count;
  const uint32_t row = c->b / out->blocks_per_row;
  c->bx = c->b % out->blocks_per_row;
  c->row_off = intptr_t(row) * out->block_row_step;
  c->off = c->row_off + intptr_t(c->bx) * out->block_step;
}

// Change marking after a run that ends at block p.
inline void mark_written(Frame* f, uint32_t p) {
  if (f->settled > p) return;
  const uint32_t end = (p + 15) / 16;
  memset(f->map + f->settled / 16, 1, end - f->settled / 16);
  f->settled = end * 16;
}
inline void mark_skipped(Frame* f, uint32_t p) {
  if (f->settled > p) return;
  const uint32_t end = p / 16;
  memset(f->map + f->settled / 16, 0, end - f->settled / 16);
  f->settled = end * 16;
}

template <typename P, bool kDoubled, bool kVxl4>
void decode_loop(Frame* f) {
  using Row = typename P::Row;
  VexilOutput* out = f->out;
  void* trees = f->trees;
  VexilBitReader* br = &f->br;
  const Writer<P, kDoubled> w{out->row_step, out->dup_step, f->ct};
  const intptr_t rs = out->row_step;
  uint8_t* const base = out->first;
  const uint16_t* ct = f->ct;
  Cursor c;
  while (c.b < f->total) {
    const uint32_t desc = trees_decode(trees, kDescTree, br);
    uint32_t count = VEXIL_RUN_TABLE[(desc >> 2) & 63];
    if (count > f->total - c.b) count = f->total - c.b;
    switch (desc & 3) {
      case kSkip:
        skip_blocks(out, &c, count);
        mark_skipped(f, c.b);
        continue;
      case kSolid: {
        const Row row = P::solid(ct, desc >> 8);
        each_block(out, &c, count, [&](intptr_t off) { w.rows(base + off, row, row, row, row); });
        break;
      }
      case kMono:
        each_block(out, &c, count, [&](intptr_t off) {
          const uint32_t colours = trees_decode(trees, kColourTree, br);
          const uint32_t mask = trees_decode(trees, kMaskTree, br);
          w.mono(base + off, colours, mask);
        });
        break;
      case kFull: {
        uint32_t mode = 2;  // 0 doubled, 1 half-height, 2 normal
        if (kVxl4) mode = bits_read_bit(br) ? 0 : (bits_read_bit(br) ? 1 : 2);
        if (mode == 0) {
          each_block(out, &c, count, [&](intptr_t off) {
            const Row top = P::widened(ct, trees_decode(trees, kPixelTree, br));
            const Row bottom = P::widened(ct, trees_decode(trees, kPixelTree, br));
            w.rows(base + off, top, top, bottom, bottom);
          });
        } else if (mode == 1) {
          each_block(out, &c, count, [&](intptr_t off) {
            const uint32_t a = trees_decode(trees, kPixelTree, br);
            const Row top = P::pairs(ct, trees_decode(trees, kPixelTree, br), a);
            const uint32_t b = trees_decode(trees, kPixelTree, br);
            const Row bottom = P::pairs(ct, trees_decode(trees, kPixelTree, br), b);
            w.rows(base + off, top, top, bottom, bottom);
          });
        } else {
          each_block(out, &c, count, [&](intptr_t off) {
            uint8_t* p = base + off;
            for (int r = 0; r < 4; ++r) {
              const uint32_t pair23 = trees_decode(trees, kPixelTree, br);
              const uint32_t pair01 = trees_decode(trees, kPixelTree, br);
              put<P, kDoubled>(p + r * rs, out->dup_step, P::pairs(ct, pair01, pair23));
            }
          });
        }
        break;
      }
    }
    f->any_written = 1;
    mark_written(f, c.b);
  }
}

using Loop = void (*)(Frame*);
// Indexed by 16-bit output, doubled display, VXL4.
const Loop kLoops[2][2][2] = {
    {{decode_loop<Px8, false, false>, decode_loop<Px8, false, true>},
     {decode_loop<Px8, true, false>, decode_loop<Px8, true, true>}},
    {{decode_loop<Px16, false, false>, decode_loop<Px16, false, true>},
     {decode_loop<Px16, true, false>, decode_loop<Px16, true, true>}},
};

}  // namespace

bool blocks_decode(VexilMovie* movie) {
  VexilOutput* out = movie ? static_cast<VexilOutput*>(movie->output) : nullptr;
  if (!out || !movie->trees) return true;
  const bool wide = out->bytes_per_pixel == 2;
  if (wide && movie->remap_pending) output_build_colours(out, movie->palette);
  trees_reset_recent(movie->trees);

  Frame f;
  f.out = out;
  f.trees = movie->trees;
  const uint32_t size = movie->video_data && movie->video_offset <= movie->frame_bytes
                            ? movie->frame_bytes - movie->video_offset
                            : 0;
  bits_init(&f.br, movie->video_data, size, VEXIL_BITS_FRAME_SPARE);
  f.ct = out->colours;
  f.map = out->map;
  f.total = out->blocks_per_row * out->block_rows;
  f.settled = 0;
  f.any_written = 0;
  if (f.total > 0) kLoops[wide][out->doubled != 0][out->vxl4 != 0](&f);
  // The byte after the last settled group ends the map for the scan.
  f.map[f.settled / 16] = 0;
  out->any_written = f.any_written;
  if (bits_overrun(&f.br, size)) movie->frame_damage |= VEXIL_DAMAGE_VIDEO;
  return true;
}
