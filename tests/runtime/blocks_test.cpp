// Block decoding: encoder-made movies decoded into every kind of binding must give back the input
// frames and touch nothing outside the picture; hand-made streams pin the rules a round trip cannot.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frame_walk.h"
#include "runtime/output.h"
#include "runtime/vexil.h"
#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/rawb.h"
#include "tools/vexil/synth.h"

namespace {

using framewalk::Walker;

constexpr uint8_t kSentinel = 0xA5;

struct Input {
  std::vector<std::vector<uint8_t>> pixels;
};

// Raw frames made by a generator: patches of few colours (mono, solid, skip mixed), or 2x2 cells and
// doubled rows (the compact VXL4 full-block modes).
using Gen = std::function<void(RawbWriter*, uint32_t w, uint32_t h, uint32_t frames, std::mt19937&)>;

void patches(RawbWriter* out, uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  uint8_t pal[768];
  for (uint8_t& v : pal) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> pic(w * h, 0);
  for (uint32_t f = 0; f < frames; ++f) {
    if (f % 3 == 0) {
      pal[3 * (rng() % 256)] = static_cast<uint8_t>(rng());
      out->put_palette(pal);
    }
    for (uint32_t by = 0; by < h / 4; ++by)
      for (uint32_t bx = 0; bx < w / 4; ++bx) {
        if (f > 0 && rng() % 5) continue;
        const int kind = rng() % 4;
        uint8_t set[4] = {static_cast<uint8_t>(rng() % 7), static_cast<uint8_t>(rng() % 7),
                          static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) {
            uint8_t v = kind == 0 ? set[0] : kind == 1 ? set[(r + c) % 2] : set[rng() % 4];
            if (kind == 3 && r % 2) v = pic[(4 * by + r - 1) * w + 4 * bx + c];  // rows in pairs
            pic[(4 * by + r) * w + 4 * bx + c] = v;
          }
      }
    out->put_frame(pic.data());
  }
}

void cells(RawbWriter* out, uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  uint8_t pal[768];
  for (uint8_t& v : pal) v = static_cast<uint8_t>(rng());
  out->put_palette(pal);
  std::vector<uint8_t> pic(w * h);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t y = 0; y < h; y += 2)
      for (uint32_t x = 0; x < w; x += 2) {
        if (f > 0 && rng() % 3) continue;
        const bool square = (x / 4 + y / 4 + f) % 2 == 0;
        const uint8_t a = static_cast<uint8_t>(rng()), b = square ? a : static_cast<uint8_t>(rng());
        pic[y * w + x] = pic[(y + 1) * w + x] = a;
        pic[y * w + x + 1] = pic[(y + 1) * w + x + 1] = b;
      }
    out->put_frame(pic.data());
  }
}

struct Source {
  const char* name;
  uint32_t w, h, frames;
  bool vxl4;
  int kind;  // 0 patches, 1 cells, 2 synth noise, 3 synth animation
};

// Encodes a source into path and returns the input frames.
std::vector<std::vector<uint8_t>> make_movie(const Source& s, const testkit::ScratchDir& dir, const std::string& path) {
  const std::string raw = dir.path("in.rawb");
  if (s.kind >= 2) {
    EXPECT_TRUE(synth_write_rawb(raw, s.kind == 2 ? SYNTH_NOISE : SYNTH_ANIMATION, s.w, s.h, s.frames, 4000, 7));
  } else {
    std::mt19937 rng(99);
    RawbWriter out;
    EXPECT_TRUE(out.open(raw, s.w, s.h, 4000));
    (s.kind == 0 ? patches : cells)(&out, s.w, s.h, s.frames, rng);
    EXPECT_TRUE(out.finish());
  }
  EncodeOptions opt;
  opt.vxl4 = s.vxl4;
  opt.ring = true;
  std::string error;
  EXPECT_TRUE(EncodeMovie(raw, path, opt, nullptr, &error)) << error;
  std::vector<std::vector<uint8_t>> frames;
  RawbReader in;
  EXPECT_TRUE(in.open(raw));
  bool pal;
  while (in.next(&pal)) frames.push_back(in.pixels());
  frames.push_back(frames.front());  // the ring frame brings back frame 0
  return frames;
}

struct Display {
  const char* name;
  uint32_t open_flags;  // display scaling
  uint32_t mode;
};

uint16_t rule16(const uint8_t* rgb, bool six) {
  const uint32_t r = rgb[0] >> 3, g = rgb[1] >> (six ? 2 : 3), b = rgb[2] >> 3;
  return static_cast<uint16_t>(six ? r << 11 | g << 5 | b : r << 10 | g << 5 | b);
}

// Checks the whole buffer: the picture where it belongs, the sentinel everywhere else.
void check_buffer(const std::vector<uint8_t>& buf, const VexilMovie* m, const std::vector<uint8_t>& pic,
                  uint32_t w, uint32_t h, int left, int top, int pitch, int rows, const Display& d,
                  const std::string& where) {
  const uint32_t bpp = (d.mode & VEXIL_OUTPUT_FORMAT_MASK) ? 2 : 1;
  const bool six = (d.mode & VEXIL_OUTPUT_FORMAT_MASK) == VEXIL_OUTPUT_565;
  const bool bottom_up = d.mode & VEXIL_OUTPUT_BOTTOM_UP;
  std::vector<int> src_row(rows, -1);  // stored row shown on each display row, -1 for none
  for (uint32_t y = 0; y < h; ++y) {
    if (d.open_flags == VEXIL_Y_INTERLACE) {
      src_row[top + 2 * y] = static_cast<int>(y);
    } else if (d.open_flags == VEXIL_Y_DOUBLE) {
      src_row[top + 2 * y] = src_row[top + 2 * y + 1] = static_cast<int>(y);
    } else {
      src_row[top + y] = static_cast<int>(y);
    }
  }
  int bad = 0;
  for (int dy = 0; dy < rows && bad < 5; ++dy) {
    const uint8_t* row = buf.data() + static_cast<size_t>(bottom_up ? rows - 1 - dy : dy) * pitch;
    for (int bx = 0; bx < pitch && bad < 5; ++bx) {
      const int x = bx / static_cast<int>(bpp) - left;
      uint8_t want = kSentinel;
      if (src_row[dy] >= 0 && x >= 0 && x < static_cast<int>(w) && bx < static_cast<int>((left + w) * bpp)) {
        const uint8_t index = pic[src_row[dy] * w + x];
        if (bpp == 1) {
          want = index;
        } else {
          const uint16_t c = rule16(m->palette + 3 * index, six);
          want = static_cast<uint8_t>(bx % 2 ? c >> 8 : c);
        }
      }
      if (row[bx] != want) {
        ++bad;
        ADD_FAILURE() << where << ": display row " << dy << " byte " << bx << " is " << int(row[bx])
                      << ", want " << int(want);
      }
    }
  }
}

TEST(BlocksDecode, EncodedMoviesComeBackInEveryBinding) {
  const Source sources[] = {
      {"patches 4x4", 4, 4, 4, true, 0},
      {"patches 36x20 vxl2", 36, 20, 6, false, 0},
      {"patches 68x44", 68, 44, 6, true, 0},
      {"cells 32x32 vxl4", 32, 32, 5, true, 1},
      {"cells 40x24 vxl2", 40, 24, 5, false, 1},
      {"noise 20x12", 20, 12, 3, true, 2},
      {"animation 320x200", 320, 200, 4, true, 3},
      {"animation 640x480 vxl2", 640, 480, 2, false, 3},
  };
  const Display displays[] = {
      {"8-bit", 0, VEXIL_OUTPUT_8BIT},
      {"8-bit bottom-up", 0, VEXIL_OUTPUT_8BIT | VEXIL_OUTPUT_BOTTOM_UP},
      {"8-bit interlaced", VEXIL_Y_INTERLACE, VEXIL_OUTPUT_8BIT},
      {"8-bit doubled bottom-up", VEXIL_Y_DOUBLE, VEXIL_OUTPUT_8BIT | VEXIL_OUTPUT_BOTTOM_UP},
      {"555", 0, VEXIL_OUTPUT_555},
      {"565 bottom-up", 0, VEXIL_OUTPUT_565 | VEXIL_OUTPUT_BOTTOM_UP},
      {"565 doubled", VEXIL_Y_DOUBLE, VEXIL_OUTPUT_565},
      {"555 interlaced bottom-up", VEXIL_Y_INTERLACE, VEXIL_OUTPUT_555 | VEXIL_OUTPUT_BOTTOM_UP},
  };
  testkit::ScratchDir dir;
  for (const Source& s : sources) {
    const std::string path = dir.path("movie.vxl");
    const auto frames = make_movie(s, dir, path);
    for (const Display& d : displays) {
      if (s.w >= 320 && d.open_flags) continue;  // the large pictures only in plain display
      SCOPED_TRACE(std::string(s.name) + ", " + d.name);
      VexilMovie* m = VexilOpen(path.c_str(), VEXIL_PRELOAD | d.open_flags, 0xFFFFFFFFu);
      ASSERT_NE(m, nullptr);
      const uint32_t bpp = (d.mode & VEXIL_OUTPUT_FORMAT_MASK) ? 2 : 1;
      const int left = 3, top = 2;
      const int pitch = static_cast<int>((left + s.w) * bpp + 5);
      const int rows = top + static_cast<int>(m->height) + 3;
      std::vector<uint8_t> buf(static_cast<size_t>(pitch) * rows, kSentinel);
      ASSERT_EQ(VexilSetOutputBuffer(m, left, top, pitch, rows, buf.data(), d.mode), 1);
      // Frame 0 is coded whole, so the picture area may start with anything but the sentinel outside.
      Walker walk(m);
      for (size_t i = 0; walk.prepare_next(); ++i) {
        ASSERT_TRUE(walk.decode());
        check_buffer(buf, m, frames[i], s.w, s.h, left, top, pitch, rows, d, "frame " + std::to_string(i));
        if (HasFailure()) break;
      }
      EXPECT_EQ(walk.index(), s.frames + 1);
      VexilClose(m);
    }
  }
}

// --- Hand-made streams ---

using framewalk::code_of;
using framewalk::HandMovie;
using framewalk::tree_of;

uint32_t desc(uint32_t type, uint32_t run_code, uint32_t fill = 0) { return type | run_code << 2 | fill << 8; }

// A movie with the given trees and one frame written by fn; decoded into an 8-bit top-down buffer the
// size of the picture (pitch = width) pre-filled with the sentinel.
struct HandCase {
  HandMovie h;
  std::vector<uint8_t> file, buf;
  VexilMovie* m = nullptr;
  ~HandCase() { VexilClose(m); }
  void put(treetest::BitWriter* bw, int tree, int value) { bw->code(code_of(h.trees[tree], value)); }
  void run(const treetest::BitWriter& bw, uint32_t open_flags = 0) {
    h.frames = {bw.bytes};
    file = framewalk::build_file(h);
    m = VexilOpenMemory(file.data(), static_cast<uint32_t>(file.size()), open_flags, 0xFFFFFFFFu);
    ASSERT_NE(m, nullptr);
    buf.assign(static_cast<size_t>(h.width) * m->height, kSentinel);
    ASSERT_EQ(VexilSetOutputBuffer(m, 0, 0, static_cast<int32_t>(h.width), static_cast<int32_t>(m->height),
                                   buf.data(), 0),
              1);
    Walker walk(m);
    ASSERT_TRUE(walk.prepare_next());
    ASSERT_TRUE(walk.decode());
  }
  // The 16 pixels of block b, row by row.
  std::vector<uint8_t> block(uint32_t b) const {
    std::vector<uint8_t> px;
    const uint32_t bpr = h.width / 4;
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t c = 0; c < 4; ++c) px.push_back(buf[(4 * (b / bpr) + r) * h.width + 4 * (b % bpr) + c]);
    return px;
  }
  const uint8_t* map() const { return static_cast<VexilOutput*>(m->output)->map; }
};

std::vector<uint8_t> rows(std::initializer_list<uint32_t> r) {  // rows as 0xP0P1P2P3
  std::vector<uint8_t> px;
  for (uint32_t v : r)
    for (int i = 3; i >= 0; --i) px.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return px;
}

// Descriptor runs: a solid run of code r writes exactly run[r] blocks, and the rest of the frame, a
// skip, leaves the sentinel.
TEST(BlocksDecode, RunTableEdges) {
  struct Case { uint32_t code, blocks; } cases[] = {{0, 1}, {1, 2}, {58, 59}, {59, 128}, {60, 256},
                                                   {61, 512}, {62, 1024}, {63, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    HandCase t;
    t.h.width = 256;
    t.h.height = 160;  // 2560 blocks
    t.h.trees[3] = tree_of({static_cast<int>(desc(3, c.code, 7)), static_cast<int>(desc(2, 63))});
    treetest::BitWriter bw;
    t.put(&bw, 3, desc(3, c.code, 7));
    t.put(&bw, 3, desc(2, 63));
    t.put(&bw, 3, desc(2, 63));
    t.run(bw);
    uint32_t filled = 0;
    for (uint32_t b = 0; b < 2560; ++b) {
      const auto px = t.block(b);
      const bool solid = px == std::vector<uint8_t>(16, 7);
      EXPECT_EQ(solid, b < c.blocks) << "block " << b;
      if (!solid) {
        EXPECT_EQ(px, std::vector<uint8_t>(16, kSentinel)) << "block " << b;
      }
      filled += solid;
    }
    EXPECT_EQ(filled, c.blocks);
  }
}

TEST(BlocksDecode, LongRunsEndAtTheFrameEnd) {
  // 64 x 64: 256 blocks; skips of 128 + 59 + 59 leave 10 blocks for a solid run of 1024.
  HandCase t;
  t.h.width = 64;
  t.h.height = 64;
  const int skip128 = desc(2, 59), skip59 = desc(2, 58), solid1024 = desc(3, 62, 9);
  t.h.trees[3] = tree_of({skip128, skip59, solid1024});
  treetest::BitWriter bw;
  t.put(&bw, 3, skip128);
  t.put(&bw, 3, skip59);
  t.put(&bw, 3, skip59);
  t.put(&bw, 3, solid1024);
  t.put(&bw, 3, solid1024);  // never read: the frame is complete
  t.run(bw);
  for (uint32_t b = 0; b < 256; ++b)
    EXPECT_EQ(t.block(b), std::vector<uint8_t>(16, b >= 246 ? 9 : kSentinel)) << "block " << b;
  // Groups 0..14 skipped, group 15 (blocks 240..255) written, then the end mark.
  for (int g = 0; g < 15; ++g) EXPECT_EQ(t.map()[g], 0) << g;
  EXPECT_EQ(t.map()[15], 1);
  EXPECT_EQ(t.map()[16], 0);
}

TEST(BlocksDecode, LeadingSkipOf2048Blocks) {
  HandCase t;
  t.h.width = 320;
  t.h.height = 200;  // 4000 blocks, 250 groups
  const int skip2048 = desc(2, 63), solid = desc(3, 63, 4);
  t.h.trees[3] = tree_of({skip2048, solid});
  treetest::BitWriter bw;
  t.put(&bw, 3, skip2048);
  t.put(&bw, 3, solid);
  t.run(bw);
  for (uint32_t b = 0; b < 4000; b += 37)
    EXPECT_EQ(t.block(b), std::vector<uint8_t>(16, b < 2048 ? kSentinel : 4)) << "block " << b;
  for (int g = 0; g < 250; ++g) EXPECT_EQ(t.map()[g], g < 128 ? 0 : 1) << g;
}

TEST(BlocksDecode, BlockContents) {
  struct Case {
    const char* name;
    const char* magic;
    std::vector<int> pixel_symbols;  // tree-2 symbols in stream order
    std::vector<int> prefix;         // VXL4 mode prefix bits
    std::vector<uint8_t> want;
  } cases[] = {
      {"full vxl2", "VXL2", {0x1110, 0x1312, 0x2120, 0x2322, 0x3130, 0x3332, 0x4140, 0x4342}, {},
       rows({0x12131011, 0x22232021, 0x32333031, 0x42434041})},
      {"full vxl4 normal", "VXL4", {0x1110, 0x1312, 0x2120, 0x2322, 0x3130, 0x3332, 0x4140, 0x4342}, {0, 0},
       rows({0x12131011, 0x22232021, 0x32333031, 0x42434041})},
      {"vxl4 doubled", "VXL4", {0x0201, 0x0403}, {1}, rows({0x01010202, 0x01010202, 0x03030404, 0x03030404})},
      {"vxl4 half-height", "VXL4", {0x1110, 0x1312, 0x2120, 0x2322}, {0, 1},
       rows({0x12131011, 0x12131011, 0x22232021, 0x22232021})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandCase t;
    t.h.magic = c.magic;
    t.h.width = t.h.height = 4;
    t.h.trees[3] = tree_of({static_cast<int>(desc(1, 0)), static_cast<int>(desc(2, 0))});
    t.h.trees[2] = tree_of(c.pixel_symbols);
    treetest::BitWriter bw;
    t.put(&bw, 3, desc(1, 0));
    for (int b : c.prefix) bw.put(b, 1);
    for (int s : c.pixel_symbols) t.put(&bw, 2, s);
    t.run(bw);
    EXPECT_EQ(t.block(0), c.want);
  }
}

// The same bits mean different things in the two versions: prefix bit 1 then the codes of 0x0201 and
// 0x0403 (chain codes 0 and 1 of a two-leaf tree) are, in VXL2, the codes 1, 0, 1, ... of eight pixel
// symbols, zero bits padding the rest.
TEST(BlocksDecode, Vxl2ReadsTheModePrefixAsPixelCode) {
  std::vector<uint8_t> got[2];
  for (int v = 0; v < 2; ++v) {
    HandCase t;
    t.h.magic = v ? "VXL4" : "VXL2";
    t.h.width = t.h.height = 4;
    t.h.trees[3] = tree_of({static_cast<int>(desc(1, 0))});
    t.h.trees[2] = tree_of({0x0201, 0x0403});
    treetest::BitWriter bw;
    bw.put(1, 1);
    t.put(&bw, 2, 0x0201);  // code 0
    t.put(&bw, 2, 0x0403);  // code 1
    t.run(bw);
    got[v] = t.block(0);
  }
  EXPECT_EQ(got[1], rows({0x01010202, 0x01010202, 0x03030404, 0x03030404}));
  // VXL2: symbols 0x0403, 0x0201, 0x0403, then 0x0201 for every later zero bit; rows are (second, first).
  EXPECT_EQ(got[0], rows({0x01020304, 0x01020304, 0x01020102, 0x01020102}));
}

TEST(BlocksDecode, MonoBlock) {
  HandCase t;
  t.h.width = t.h.height = 4;
  t.h.trees[3] = tree_of({static_cast<int>(desc(0, 0))});
  t.h.trees[1] = tree_of({0x2A15});
  t.h.trees[0] = tree_of({0x0001});
  treetest::BitWriter bw;  // every symbol is the only leaf of its tree: no bits at all
  t.run(bw);
  std::vector<uint8_t> want(16, 0x15);
  want[0] = 0x2A;
  EXPECT_EQ(t.block(0), want);
}

TEST(BlocksDecode, MonoMaskBitsSelectPixelsRowByRow) {
  HandCase t;
  t.h.width = t.h.height = 4;
  t.h.trees[3] = tree_of({static_cast<int>(desc(0, 0))});
  t.h.trees[1] = tree_of({0x0201});
  t.h.trees[0] = tree_of({0x8421});  // bits 0, 5, 10, 15: the diagonal
  treetest::BitWriter bw;
  t.run(bw);
  std::vector<uint8_t> want(16, 1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (0x8421 >> (4 * r + c) & 1) want[4 * r + c] = 2;
  EXPECT_EQ(t.block(0), want);
}

// Video data that runs out (here: none at all) still decodes a whole frame from zero bits, inside the
// buffer.
TEST(BlocksDecode, EmptyVideoDataStaysInside) {
  for (const char* magic : {"VXL2", "VXL4"}) {
    HandCase t;
    t.h.magic = magic;
    t.h.width = 8;
    t.h.height = 8;
    t.h.trees[3] = tree_of({static_cast<int>(desc(1, 63)), static_cast<int>(desc(2, 0))});
    t.h.trees[2] = tree_of({0x0505, 0x0606});
    treetest::BitWriter bw;
    t.run(bw);
    for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(t.block(b), std::vector<uint8_t>(16, 5)) << magic;
  }
}

TEST(BlocksDecode, NothingBoundIsANoOp) {
  HandCase t;
  t.h.trees[3] = tree_of({static_cast<int>(desc(3, 63, 1))});
  t.run(treetest::BitWriter());
  ASSERT_EQ(VexilSetOutputBuffer(t.m, 0, 0, 0, 0, nullptr, 0), 1);
  std::fill(t.buf.begin(), t.buf.end(), kSentinel);
  EXPECT_TRUE(blocks_decode(t.m));
  EXPECT_EQ(t.buf, std::vector<uint8_t>(t.buf.size(), kSentinel));
}

}  // namespace
