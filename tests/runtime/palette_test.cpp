// Tests of palette chunk commands, the level table, palette_changed, and palette matching over trees.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "runtime/palette.h"
#include "runtime/trees.h"
#include "tree_writer.h"

using namespace treetest;

namespace {

using Palette = std::array<uint8_t, 768>;

// A previous palette whose entry i is (i, 255 - i, i ^ 0x5A): every entry distinct.
Palette ramp() {
  Palette p;
  for (int i = 0; i < 256; ++i) {
    p[i * 3] = uint8_t(i);
    p[i * 3 + 1] = uint8_t(255 - i);
    p[i * 3 + 2] = uint8_t(i ^ 0x5A);
  }
  return p;
}

std::array<uint8_t, 3> entry(const Palette& p, int i) { return {p[i * 3], p[i * 3 + 1], p[i * 3 + 2]}; }

}  // namespace

TEST(PaletteChunk, Commands) {
  struct Check {
    int index;
    int from;                     // expected: previous entry `from`, or -1 for `rgb`
    std::array<uint8_t, 3> rgb;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> chunk;  // including the length byte
    std::vector<Check> checks;
  };
  const Case cases[] = {
      {"two keeps of 128", {0, 0xFF, 0xFF}, {{0, 0, {}}, {127, 127, {}}, {128, 128, {}}, {255, 255, {}}}},
      {"set 0x00 0x3F 0x3F", {0, 0x00, 0x3F, 0x3F, 0xFF, 0xFE}, {{0, -1, {0, 255, 255}}, {1, 1, {}}, {255, 255, {}}}},
      // Copy entries 16, 17 into 0, 1, keep 2..15, rewrite 16 and 17, keep the rest: the copy reads the
      // previous palette, not the rewritten entries.
      {"copy reads the snapshot",
       {0, 0x41, 0x10, 0x8D, 0x01, 0x02, 0x03, 0x3F, 0x3F, 0x3F, 0xFF, 0xED},
       {{0, 16, {}}, {1, 17, {}}, {2, 2, {}}, {15, 15, {}}, {16, -1, {4, 8, 12}}, {17, -1, {255, 255, 255}},
        {18, 18, {}}, {255, 255, {}}}},
      {"copy from later entries", {0, 0x7F, 0x80, 0xFF, 0xFF}, {{0, 128, {}}, {63, 191, {}}, {64, 64, {}}}},
      {"keep run stops at 255", {0, 0xFF, 0xFE, 0x85, 0x00, 0x01, 0x01}, {{255, 255, {}}}},
      {"copy run stops at 255", {0, 0xFF, 0xFE, 0x7F, 0x00}, {{255, 0, {}}}},
      {"copy source wraps", {0, 0xFF, 0xBF, 0x43, 0xFE, 0x81}, {{191, 191, {}}, {192, 254, {}}, {193, 255, {}},
                                                                 {194, 0, {}}, {195, 1, {}}, {196, 196, {}}}},
      {"levels use their low 6 bits", {0, 0x10, 0x70, 0xC0, 0xFF, 0xFE}, {{0, -1, {65, 195, 0}}}},
      {"chunk cut short keeps the rest", {0, 0x00, 0x3F}, {{0, 0, {}}, {1, 1, {}}}},
      {"chunk cut after a set", {0, 0x00, 0x3F, 0x3F, 0x40}, {{0, -1, {0, 255, 255}}, {1, 1, {}}}},
      {"empty chunk", {}, {{0, 0, {}}, {255, 255, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Palette before = ramp();
    Palette pal = before;
    Palette snap{};
    // Exact-size copy of the chunk so a read past its end shows under ASan.
    std::vector<uint8_t> chunk(c.chunk);
    palette_apply_chunk(pal.data(), snap.data(), chunk.empty() ? nullptr : chunk.data(),
                        uint32_t(chunk.size()), -1, 0);
    EXPECT_EQ(snap, before);
    for (const Check& k : c.checks) {
      SCOPED_TRACE(k.index);
      EXPECT_EQ(entry(pal, k.index), k.from >= 0 ? entry(before, k.from) : k.rgb);
    }
  }
}

TEST(PaletteChunk, LevelTable) {
  const int expect[][2] = {{0, 0}, {1, 4}, {15, 60}, {16, 65}, {31, 125}, {32, 130},
                           {47, 190}, {48, 195}, {62, 251}, {63, 255}};
  for (const auto& e : expect) EXPECT_EQ(VEXIL_LEVEL_TABLE[e[0]], e[1]) << "level " << e[0];
  for (int v = 1; v < 64; ++v) EXPECT_GT(VEXIL_LEVEL_TABLE[v], VEXIL_LEVEL_TABLE[v - 1]);
}

TEST(PaletteChunk, ChangedOnlyWhenTheCallerLacksThisFramesPalette) {
  struct Case {
    int32_t palette_frame, current_frame;
    bool changed;
  };
  const Case cases[] = {{-1, 0, true}, {0, 0, false}, {0, 1, true}, {7, 7, false}, {7, 0, true}};
  const std::vector<uint8_t> chunk = {0, 0xFF, 0xFF};
  for (const Case& c : cases) {
    Palette pal = ramp(), snap{};
    EXPECT_EQ(palette_apply_chunk(pal.data(), snap.data(), chunk.data(), uint32_t(chunk.size()),
                                  c.palette_frame, c.current_frame),
              c.changed)
        << c.palette_frame << " " << c.current_frame;
  }
}

namespace {

// Writes a palette in a caller layout, entry order given by order[j] = movie index at caller entry j.
std::vector<uint8_t> caller_palette(const Palette& movie, const std::vector<int>& order, uint32_t layout) {
  const bool words = layout & VEXIL_PAL_WORDS;
  const int comps = layout & VEXIL_PAL_4BYTE ? 4 : 3;
  const int start = (layout & VEXIL_PAL_4BYTE) && (layout & VEXIL_PAL_SKIP1) ? 1 : 0;
  const int unit = words ? 2 : 1;
  std::vector<uint8_t> out(order.size() * comps * unit, 0xEE);  // filler in unused slots and high bytes
  for (size_t j = 0; j < order.size(); ++j) {
    uint8_t rgb[3] = {movie[order[j] * 3], movie[order[j] * 3 + 1], movie[order[j] * 3 + 2]};
    for (int c = 0; c < 3; ++c) {
      const int slot = start + (layout & VEXIL_PAL_BGR ? 2 - c : c);
      out[(j * comps + slot) * unit] = rgb[c];
    }
  }
  return out;
}

std::vector<int> identity_order() {
  std::vector<int> o(256);
  for (int i = 0; i < 256; ++i) o[i] = i;
  return o;
}

}  // namespace

TEST(PaletteMatch, EveryLayoutFindsPermutedColours) {
  const Palette movie = ramp();
  std::vector<int> reversed(256);
  for (int j = 0; j < 256; ++j) reversed[j] = 255 - j;
  const uint32_t layouts[] = {0, 1, 2, 3, 4, 5, 6, 7, 4 | 8, 4 | 8 | 1, 4 | 8 | 2, 4 | 8 | 2 | 1, 8};
  for (uint32_t layout : layouts) {
    SCOPED_TRACE(layout);
    uint8_t map[256];
    std::vector<uint8_t> own = caller_palette(movie, identity_order(), layout);
    palette_compute_map(movie.data(), own.data(), 256, layout, 1000, map);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(map[i], i);
    std::vector<uint8_t> rev = caller_palette(movie, reversed, layout);
    palette_compute_map(movie.data(), rev.data(), 256, layout, 1000, map);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(map[i], 255 - i);
  }
}

TEST(PaletteMatch, NearestReservedAndShortPalettes) {
  Palette movie{};  // all black
  movie[5 * 3] = 200;
  movie[9 * 3] = 10;
  // Caller palette of 32 entries, all white except: 7 = movie 5's colour exactly, 5 = black,
  // 20 = (12, 0, 0), 3 = (0, 0, 0) as well.
  std::vector<uint8_t> colours(32 * 3, 255);
  auto set = [&](int j, uint8_t r, uint8_t g, uint8_t b) {
    colours[j * 3] = r;
    colours[j * 3 + 1] = g;
    colours[j * 3 + 2] = b;
  };
  set(7, 200, 0, 0);
  set(5, 10, 0, 0);
  set(20, 12, 0, 0);
  set(3, 0, 0, 0);
  uint8_t map[256];
  palette_compute_map(movie.data(), colours.data(), 32, 0, 5, map);
  EXPECT_EQ(map[5], 5);   // reserved: stays even though caller entry 7 is exact
  EXPECT_EQ(map[9], 20);  // caller entry 5 is exact but reserved; 20 is the nearest other
  EXPECT_EQ(map[0], 3);   // black: the search from entry 0 finds entry 3
  EXPECT_EQ(map[3], 3);
  EXPECT_EQ(map[100], 3);  // past the caller's count: searched from entry 0
  palette_compute_map(movie.data(), colours.data(), 32, 0, 1000, map);
  EXPECT_EQ(map[5], 7);
  EXPECT_EQ(map[9], 5);
  // The 6-bit test at the same index wins over an exact match elsewhere.
  set(9, 8, 2, 3);
  palette_compute_map(movie.data(), colours.data(), 32, 0, 1000, map);
  EXPECT_EQ(map[9], 9);
  // No caller entries: identity.
  palette_compute_map(movie.data(), colours.data(), 0, 0, 1000, map);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(map[i], i);
}

namespace {

// Trees for matching: tree 1 colour pairs, tree 2 pixel pairs, tree 3 descriptors (solid type 3 with
// a fill colour in the high byte, and another type whose high byte is not a colour).
struct MatchTrees {
  Built b;
  Shape s1 = {kInner, 0x0A0B, kInner, 0x0C0C, 0x6666};  // 0x6666 = R0: recent-value leaf
  Shape s2 = {kInner, 0x0D0E, 0x0F0A};
  Shape s3 = {kInner, 0x1003, 0x2001};
  MatchTrees() {
    Tree16 trees[4];
    trees[0] = Tree16{};
    for (int k = 1; k < 4; ++k) {
      trees[k].present = true;
      trees[k].lo = full_byte_tree();
      trees[k].hi = full_byte_tree();
      trees[k].recent[0] = 0x6666;
      trees[k].recent[1] = 0x7001;
      trees[k].recent[2] = 0x7002;
    }
    trees[1].shape = s1;
    trees[2].shape = s2;
    trees[3].shape = s3;
    b = build(trees);
  }
  // Decodes the listed leaves of tree k after a reset.
  std::vector<uint32_t> decode(unsigned k, const Shape& shape, std::vector<int> leaves) {
    trees_reset_recent(b.ptr());
    auto codes = leaf_codes(shape);
    BitWriter bw;
    for (int i : leaves) bw.code(codes[i]);
    std::vector<uint8_t> frame(bw.bytes);
    frame.resize(frame.size() + VEXIL_BITS_FRAME_SPARE);
    VexilBitReader br;
    bits_init(&br, frame.data(), bw.bytes.size(), VEXIL_BITS_FRAME_SPARE);
    std::vector<uint32_t> out;
    for (size_t n = 0; n < leaves.size(); ++n) out.push_back(trees_decode(b.ptr(), k, &br));
    return out;
  }
};

}  // namespace

TEST(PaletteMatch, UsedColoursComeFromTrees1And2AndSolidFills) {
  MatchTrees t;
  ASSERT_TRUE(t.b.ok);
  uint8_t used[256];
  palette_mark_used_colours(t.b.ptr(), used);
  std::vector<int> got;
  for (int j = 0; j < 256; ++j)
    if (used[j]) got.push_back(j);
  // 0 from recent-value leaves and spare cells; 0x10 is tree 3's solid fill; 0x20 (type 1) and the
  // descriptor low bytes are not colours.
  EXPECT_EQ(got, (std::vector<int>{0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}));
}

TEST(PaletteMatch, RewritesTreesOnlyWhenAUsedColourMoves) {
  MatchTrees t;
  ASSERT_TRUE(t.b.ok);
  const std::vector<uint32_t> block_before = t.b.block;
  const Palette movie = ramp();
  uint8_t used[256];
  uint8_t known = 0, active = 0;

  // Own palette: identity, nothing touched.
  std::vector<uint8_t> own = caller_palette(movie, identity_order(), 0);
  EXPECT_FALSE(palette_match_core(t.b.ptr(), movie.data(), own.data(), 256, 0, 1000, used, &known, &active));
  EXPECT_EQ(known, 1);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(t.b.block, block_before);

  // Swapping two unused colours: still untouched.
  std::vector<int> order = identity_order();
  std::swap(order[0x50], order[0x51]);
  std::vector<uint8_t> pal = caller_palette(movie, order, 0);
  EXPECT_FALSE(palette_match_core(t.b.ptr(), movie.data(), pal.data(), 256, 0, 1000, used, &known, &active));
  EXPECT_EQ(t.b.block, block_before);

  // Moving used colours 0x0A <-> 0x80, 0x10 <-> 0x90 and 0 <-> 0x40 rewrites the handed-out values.
  order = identity_order();
  std::swap(order[0x0A], order[0x80]);
  std::swap(order[0x10], order[0x90]);
  std::swap(order[0x00], order[0x40]);
  pal = caller_palette(movie, order, 0);
  EXPECT_TRUE(palette_match_core(t.b.ptr(), movie.data(), pal.data(), 256, 0, 1000, used, &known, &active));
  EXPECT_EQ(active, 1);
  // Leaf 2 is tree 1's recent-value leaf: after a reset it carries the mapped pair of colour 0.
  EXPECT_EQ(t.decode(1, t.s1, {2, 0, 1}), (std::vector<uint32_t>{0x4040, 0x800B, 0x0C0C}));
  EXPECT_EQ(t.decode(2, t.s2, {0, 1}), (std::vector<uint32_t>{0x0D0E, 0x0F80}));
  EXPECT_EQ(t.decode(3, t.s3, {0, 1}), (std::vector<uint32_t>{0x9003, 0x2001}));

  // Identity again: the earlier match left the trees changed, so they are restored.
  EXPECT_TRUE(palette_match_core(t.b.ptr(), movie.data(), own.data(), 256, 0, 1000, used, &known, &active));
  EXPECT_EQ(active, 0);
  EXPECT_EQ(t.decode(1, t.s1, {2, 0}), (std::vector<uint32_t>{0, 0x0A0B}));
  trees_reset_recent(t.b.ptr());
  EXPECT_EQ(t.b.block, block_before);
}
