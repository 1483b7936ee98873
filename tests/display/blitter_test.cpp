// The pixel-copy blitter: modes and tables, palette rebuild rules, every kernel against a per-pixel
// model inside sentinel-filled buffers, the argument checks, and the MMX kernels against the plain ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/blitter.h"
#include "display/blitter_kernels.h"

namespace {

// Fill byte for destination memory: check_copy expects it at every byte outside the copied area,
// and BadArgumentsWriteNothing counts it to show that nothing was written.
constexpr uint8_t SENTINEL = 0xA5;

// Lets unique_ptr release blitters through VexilBlitterFree, so a blitter is freed even when an
// ASSERT leaves its test early.
struct BlitterDeleter {
  void operator()(VexilBlitter* b) const { VexilBlitterFree(b); }
};
using BlitterPtr = std::unique_ptr<VexilBlitter, BlitterDeleter>;

// An empty pointer means VexilBlitterCreate refused the mode; tests that go on to use it check it
// first with ASSERT_TRUE.
BlitterPtr make(uint32_t mode) { return BlitterPtr(VexilBlitterCreate(mode)); }

// 256 RGB triples (768 bytes), each byte the low 8 bits of one draw; a fixed seed gives the same
// palette on every run, so failures repeat.
std::vector<uint8_t> random_palette(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(768);
  for (auto& c : p) c = uint8_t(rng());
  return p;
}

// Copies the blitter's mode name into a buffer of the declared name size and returns it as a
// string for comparing.
std::string name_of(const VexilBlitter* b) {
  char buffer[VEXIL_BLIT_NAME_SIZE];
  VexilBlitterModeName(b, buffer, sizeof buffer);
  return buffer;
}

// A global counter, because the sound-service hook takes a plain function with no context pointer.
int g_service_calls = 0;
void count_service() { ++g_service_calls; }

// Counts sound-service calls for the life of a test.
struct ServiceCounter {
  // Zeroes the count before installing the hook, so calls() counts only calls made while this
  // object lives.
  ServiceCounter() {
    g_service_calls = 0;
    blitter_set_sound_service(count_service);
  }
  // Removes the hook so later tests run without the counter.
  ~ServiceCounter() { blitter_set_sound_service(nullptr); }
  int calls() const { return g_service_calls; }
};

// ---- Creation and modes ----

struct ModeCase {
  // The mode passed to VexilBlitterCreate, the kernel index and name (without any MMX suffix) it
  // must select, and which tables must exist.
  uint32_t mode;
  uint32_t kernel;
  const char* name;
  bool palette, colours, smooth;
};

// Smoothing combined with interlacing selects the same kernel 3 and name as smoothing alone. The
// 16-bit kernels 6 to 9 follow the order of the 8-bit kernels 0 to 3, and each 16-bit mode needs
// both a palette copy and a colour table.
const ModeCase MODE_CASES[] = {
    {VEXIL_BLIT_1X, 0, "8-bit 1x", false, false, false},
    {VEXIL_BLIT_2X, 1, "8-bit 2x", false, false, false},
    {VEXIL_BLIT_2X_INTERLACE, 2, "8-bit 2x Interlaced", false, false, false},
    {VEXIL_BLIT_2X_SMOOTH, 3, "8-bit 2x Smoothing", true, false, true},
    {VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_2X_INTERLACE, 3, "8-bit 2x Smoothing", true, false, true},
    {VEXIL_BLIT_1X | VEXIL_BLIT_555, 6, "16-bit 1x", true, true, false},
    {VEXIL_BLIT_2X | VEXIL_BLIT_565, 7, "16-bit 2x", true, true, false},
    {VEXIL_BLIT_2X_INTERLACE | VEXIL_BLIT_555, 8, "16-bit 2x Interlaced", true, true, false},
    {VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565, 9, "16-bit 2x Smoothing", true, true, true},
};

TEST(BlitterCreate, ModeSelectsKernelNameAndTables) {
  // Argument 2 only asks for the MMX state without changing it, so the expected name suffix
  // follows whatever the switch already is.
  const bool mmx = VexilUseMMX(2) != 0;
  for (const ModeCase& c : MODE_CASES) {
    SCOPED_TRACE(c.name);
    BlitterPtr b = make(c.mode);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mode, c.mode);
    EXPECT_EQ(b->kernel, c.kernel);
    // Only kernels 1 and 2 ever get the " using MMX" suffix.
    const bool has_mmx = c.kernel == 1 || c.kernel == 2;  // the 16-bit kernels stay plain
    EXPECT_EQ(name_of(b.get()), std::string(c.name) + (has_mmx && mmx ? " using MMX" : ""));
    EXPECT_EQ(b->palette != nullptr, c.palette);
    EXPECT_EQ(b->colour_table != nullptr, c.colours);
    EXPECT_EQ(b->smooth_table != nullptr, c.smooth);
    EXPECT_EQ(b->first_palette, 1u);
    // The tables sit in the same block after the 256-byte header, without overlapping.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(b.get());
    // A 256-entry table of 16-bit colours takes 512 bytes, so it fills bytes 256..767 and the
    // palette copy starts at 768. Without it the palette starts at 256; the smoothing table always
    // follows the 768-byte palette.
    if (c.colours) {
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(b->colour_table), base + 256);
    }
    if (c.palette) {
      EXPECT_EQ(b->palette, base + (c.colours ? 768 : 256));
    }
    if (c.smooth) {
      EXPECT_EQ(static_cast<const uint8_t*>(b->smooth_table), b->palette + 768);
    }
  }
}

// Depth bits 0x40000000 are refused both by creation, which returns null, and by
// VexilBlitterSetMode, which returns 0 and keeps kernel 6 from the 1x 5-6-5 creation.
TEST(BlitterCreate, RejectsTheUnusedDepthCode) {
  EXPECT_EQ(VexilBlitterCreate(0x40000000u | VEXIL_BLIT_1X), nullptr);
  BlitterPtr b = make(VEXIL_BLIT_1X | VEXIL_BLIT_565);
  EXPECT_EQ(VexilBlitterSetMode(b.get(), 0x40000000u | VEXIL_BLIT_1X), 0);
  EXPECT_EQ(b->kernel, 6u);
}

// A mode change succeeds only when the new mode's tables were made at creation. A plain 8-bit 1x
// blitter has no palette copy, colour table or smoothing table. An 8-bit smoothing blitter has no
// colour table, and a 1x 5-5-5 blitter has no smoothing table. A 16-bit smoothing blitter has all
// three, so it can take any of these modes.
TEST(BlitterSetMode, OnlyModesWhoseTablesExist) {
  struct Case {
    uint32_t created, next;
    int result;
  } cases[] = {
      {VEXIL_BLIT_1X, VEXIL_BLIT_2X, 1},
      {VEXIL_BLIT_1X, VEXIL_BLIT_2X_INTERLACE, 1},
      {VEXIL_BLIT_1X, VEXIL_BLIT_1X | VEXIL_BLIT_565, 0},
      {VEXIL_BLIT_1X, VEXIL_BLIT_2X_SMOOTH, 0},
      {VEXIL_BLIT_2X_SMOOTH, VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_555, 0},
      {VEXIL_BLIT_2X_SMOOTH, VEXIL_BLIT_1X, 1},
      {VEXIL_BLIT_1X | VEXIL_BLIT_555, VEXIL_BLIT_2X | VEXIL_BLIT_565, 1},
      {VEXIL_BLIT_1X | VEXIL_BLIT_555, VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_555, 0},
      {VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565, VEXIL_BLIT_2X_SMOOTH, 1},
      {VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565, VEXIL_BLIT_1X, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.created << " -> " << c.next);
    BlitterPtr b = make(c.created);
    const uint32_t kernel_before = b->kernel;
    EXPECT_EQ(VexilBlitterSetMode(b.get(), c.next), c.result);
    // A refused change leaves both mode and kernel as they were.
    EXPECT_EQ(b->mode, c.result ? c.next : c.created);
    if (!c.result) {
      EXPECT_EQ(b->kernel, kernel_before);
    }
  }
  EXPECT_EQ(VexilBlitterSetMode(nullptr, VEXIL_BLIT_1X), 0);
}

// ---- Palette and tables ----

TEST(BlitterPalette, LayoutsReadTheSameColours) {
  // Each case stores the same colours at the given byte offsets of entries of the given size.
  // Every other byte holds 0xEE, so reading any wrong offset changes the palette copy, which must
  // equal the plain RGB triples. For example, layout 7 uses 8-byte entries with blue at 0, green
  // at 2 and red at 4.
  const std::vector<uint8_t> rgb = random_palette(7);
  struct Case {
    uint32_t layout;
    uint32_t size;
    int r, g, b;  // byte offsets
  } cases[] = {
      {0, 3, 0, 1, 2}, {2, 3, 2, 1, 0}, {4, 4, 0, 1, 2}, {6, 4, 2, 1, 0},
      {12, 4, 1, 2, 3}, {14, 4, 3, 2, 1}, {1, 6, 0, 2, 4}, {7, 8, 4, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    std::vector<uint8_t> in(256 * c.size, 0xEE);
    for (int i = 0; i < 256; ++i) {
      in[i * c.size + c.r] = rgb[i * 3];
      in[i * c.size + c.g] = rgb[i * 3 + 1];
      in[i * c.size + c.b] = rgb[i * 3 + 2];
    }
    // A 16-bit mode is used because a plain 8-bit 1x blitter keeps no palette copy to compare.
    BlitterPtr b = make(VEXIL_BLIT_1X | VEXIL_BLIT_565);
    ASSERT_EQ(VexilBlitterSetPalette(b.get(), in.data(), c.layout), 1);
    EXPECT_EQ(std::memcmp(b->palette, rgb.data(), 768), 0);
  }
}

TEST(BlitterPalette, ColourTablePacking) {
  // Entry 0: (255, 255, 255); 1: (0x84, 0x46, 0x2C); 2: pure green 0x07 (below one step in both).
  std::vector<uint8_t> p(768, 0);
  const uint8_t colours[3][3] = {{255, 255, 255}, {0x84, 0x46, 0x2C}, {0, 0x07, 0}};
  for (int i = 0; i < 3; ++i) std::memcpy(&p[i * 3], colours[i], 3);
  // Components are truncated, not rounded. For 5-6-5, red 0x84 >> 3 = 0x10 gives 0x8000, green
  // 0x46 >> 2 = 0x11 gives 0x220 and blue 0x2C >> 3 = 5, so the entry is 0x8225; 5-5-5 gives
  // 0x4105. Green 0x07 becomes 1 << 5 in 5-6-5 but 0 in 5-5-5.
  struct Case {
    uint32_t depth;
    uint16_t expect[3];
  } cases[] = {
      {VEXIL_BLIT_565, {0xFFFF, (0x84 >> 3) << 11 | (0x46 >> 2) << 5 | (0x2C >> 3), 0x0001 << 5}},
      {VEXIL_BLIT_555, {0x7FFF, (0x84 >> 3) << 10 | (0x46 >> 3) << 5 | (0x2C >> 3), 0}},
  };
  for (const Case& c : cases) {
    BlitterPtr b = make(VEXIL_BLIT_1X | c.depth);
    VexilBlitterSetPalette(b.get(), p.data(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b->colour_table[i], c.expect[i]) << i;
  }
}

// Red 0xF8 >> 3 = 31 packs to 31 << 11 = 0xF800 in 5-6-5 and 31 << 10 = 0x7C00 in 5-5-5. The mode
// change alone repacks both the colour table and the smoothing table's entry for the pair (0, 0),
// without a new palette call.
TEST(BlitterPalette, SwitchingThePackingRebuildsTheTables) {
  std::vector<uint8_t> p(768, 0);
  p[0] = 0xF8;  // entry 0 pure red at the top of its range
  BlitterPtr b = make(VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565);
  VexilBlitterSetPalette(b.get(), p.data(), 0);
  EXPECT_EQ(b->colour_table[0], 0xF800);
  EXPECT_EQ(static_cast<const uint16_t*>(b->smooth_table)[0], 0xF800);
  ASSERT_EQ(VexilBlitterSetMode(b.get(), VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_555), 1);
  EXPECT_EQ(b->colour_table[0], 0x7C00);
  EXPECT_EQ(static_cast<const uint16_t*>(b->smooth_table)[0], 0x7C00);
}

// The sound service runs twice per smoothing-table rebuild, before and after. The palette is
// compared by its colours, not by its input bytes, and the diagonal entry (i, i) is i even when
// all 256 colours are equal.
TEST(BlitterPalette, RebuildsOnlyWhenTheColoursChange) {
  ServiceCounter service;
  BlitterPtr b = make(VEXIL_BLIT_2X_SMOOTH);
  const std::vector<uint8_t> zero(768, 0);
  // The first palette builds the tables even though it equals the zeroed copy.
  VexilBlitterSetPalette(b.get(), zero.data(), 0);
  EXPECT_EQ(b->palette_count, 1u);
  EXPECT_EQ(b->smooth_table_count, 1u);
  EXPECT_EQ(b->smooth_table_bits, 8u);
  EXPECT_EQ(service.calls(), 2);  // before and after the rebuild
  for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<const uint8_t*>(b->smooth_table)[i * 257], i);
  // The same colours again: nothing.
  VexilBlitterSetPalette(b.get(), zero.data(), 0);
  EXPECT_EQ(b->palette_count, 1u);
  EXPECT_EQ(service.calls(), 2);
  // Equal colours in another layout: still nothing.
  std::vector<uint8_t> quad(1024, 0x55);  // pad bytes differ, colours are zero
  for (int i = 0; i < 256; ++i) quad[i * 4] = quad[i * 4 + 1] = quad[i * 4 + 2] = 0;
  VexilBlitterSetPalette(b.get(), quad.data(), 4);
  EXPECT_EQ(b->palette_count, 1u);
  // One changed byte rebuilds.
  std::vector<uint8_t> p = zero;
  p[767] = 1;
  VexilBlitterSetPalette(b.get(), p.data(), 0);
  EXPECT_EQ(b->palette_count, 2u);
  EXPECT_EQ(b->smooth_table_count, 2u);
  EXPECT_EQ(service.calls(), 4);
  // A mode without smoothing skips the table; coming back rebuilds it only if the palette moved.
  ASSERT_EQ(VexilBlitterSetMode(b.get(), VEXIL_BLIT_2X), 1);
  ASSERT_EQ(VexilBlitterSetMode(b.get(), VEXIL_BLIT_2X_SMOOTH), 1);
  EXPECT_EQ(service.calls(), 4);
  ASSERT_EQ(VexilBlitterSetMode(b.get(), VEXIL_BLIT_2X), 1);
  VexilBlitterSetPalette(b.get(), zero.data(), 0);
  EXPECT_EQ(service.calls(), 4);
  ASSERT_EQ(VexilBlitterSetMode(b.get(), VEXIL_BLIT_2X_SMOOTH), 1);
  EXPECT_EQ(service.calls(), 6);
  EXPECT_EQ(b->smooth_table_count, 3u);
}

// The smoothing table holds 16-bit colours in 16-bit modes and palette indices in 8-bit modes;
// each of the three changes of entry size rebuilds it, 2 service calls each.
TEST(BlitterPalette, SmoothTableFollowsTheEntrySize) {
  ServiceCounter service;
  BlitterPtr b = make(VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565);
  const std::vector<uint8_t> p = random_palette(3);
  VexilBlitterSetPalette(b.get(), p.data(), 0);
  EXPECT_EQ(b->smooth_table_bits, 16u);
  ASSERT_EQ(VexilBlitterSetMode(b.get(), VEXIL_BLIT_2X_SMOOTH), 1);
  EXPECT_EQ(b->smooth_table_bits, 8u);
  ASSERT_EQ(VexilBlitterSetMode(b.get(), VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565), 1);
  EXPECT_EQ(b->smooth_table_bits, 16u);
  EXPECT_EQ(service.calls(), 6);
}

TEST(BlitterPalette, SixteenBitSmoothTableAveragesEvenComponents) {
  std::vector<uint8_t> p(768, 0);
  // The low bit of each component is dropped before averaging: 0xFF becomes 0xFE, 0x09 becomes
  // 0x08, 0x13 becomes 0x12 and 0x81 becomes 0x80. The packed result is 0x8000 | 0x440 | 0x10 =
  // 0x8450 in both orders, and the diagonal equals the plain colour.
  const uint8_t a[3] = {0xFF, 0x13, 0x80}, c[3] = {0x09, 0xFF, 0x81};
  std::memcpy(&p[5 * 3], a, 3);
  std::memcpy(&p[9 * 3], c, 3);
  BlitterPtr b = make(VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565);
  VexilBlitterSetPalette(b.get(), p.data(), 0);
  const uint16_t* t = static_cast<const uint16_t*>(b->smooth_table);
  // (0xFE + 0x08) / 2 = 0x83, (0x12 + 0xFE) / 2 = 0x88, (0x80 + 0x80) / 2 = 0x80.
  const uint16_t expect = (0x83 >> 3) << 11 | (0x88 >> 2) << 5 | (0x80 >> 3);
  EXPECT_EQ(t[5 * 256 + 9], expect);
  EXPECT_EQ(t[9 * 256 + 5], expect);
  EXPECT_EQ(t[5 * 256 + 5], b->colour_table[5]);
}

// Nearest colour by brute force: smallest squared distance, ties to the lowest red, then the lowest
// index, which is the order the pruned search meets them in.
uint8_t nearest(const std::vector<uint8_t>& p, int r, int g, int bl) {
  int best = -1, best_d = 0;
  for (int e = 0; e < 256; ++e) {
    const int dr = p[e * 3] - r, dg = p[e * 3 + 1] - g, db = p[e * 3 + 2] - bl;
    const int d = dr * dr + dg * dg + db * db;
    // best < 0 takes entry 0 first; as e only grows, a later entry with equal distance and equal
    // red never replaces an earlier one.
    if (best < 0 || d < best_d || (d == best_d && p[e * 3] < p[best * 3])) {
      best = e;
      best_d = d;
    }
  }
  return uint8_t(best);
}

TEST(BlitterPalette, EightBitSmoothTableIsTheNearestAverage) {
  // Random colours, then a palette of few distinct reds with many ties.
  std::vector<std::vector<uint8_t>> palettes = {random_palette(11), random_palette(12)};
  // Masking with 0xC0 leaves each component at 0, 0x40, 0x80 or 0xC0, so many entries are equal
  // and the tie order decides most averages.
  for (size_t i = 0; i < 768; ++i) palettes[1][i] = uint8_t(palettes[1][i] & 0xC0);
  for (const auto& p : palettes) {
    BlitterPtr b = make(VEXIL_BLIT_2X_SMOOTH);
    VexilBlitterSetPalette(b.get(), p.data(), 0);
    const uint8_t* t = static_cast<const uint8_t*>(b->smooth_table);
    int wrong = 0;
    // Averages use integer division. Each pair is checked in both orders, so the table must be
    // symmetric, while the diagonal must hold the index itself rather than the nearest colour.
    for (int a = 0; a < 256; ++a) {
      EXPECT_EQ(t[a * 257], a);
      for (int c = a + 1; c < 256; ++c) {
        const uint8_t want = nearest(p, (p[a * 3] + p[c * 3]) / 2, (p[a * 3 + 1] + p[c * 3 + 1]) / 2,
                                     (p[a * 3 + 2] + p[c * 3 + 2]) / 2);
        wrong += t[a * 256 + c] != want || t[c * 256 + a] != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// ---- Kernels ----

// A destination with margins on every side, filled with the sentinel; rows may run bottom-up.
struct Surface {
  std::vector<uint8_t> mem;
  // row_bytes and rows include a margin on each side; pitch is negative for bottom-up surfaces, so
  // stepping from origin() by pitch reaches the next logical row in either direction.
  int64_t row_bytes = 0, rows = 0, margin = 0;
  bool bottom_up = false;
  int32_t pitch = 0;

  Surface(int64_t row_bytes_, int64_t rows_, int64_t margin_, bool bottom_up_)
      : row_bytes(row_bytes_ + 2 * margin_), rows(rows_ + 2 * margin_), margin(margin_),
        bottom_up(bottom_up_) {
    mem.assign(size_t(row_bytes * rows), SENTINEL);
    pitch = int32_t(bottom_up ? -row_bytes : row_bytes);
  }
  // Byte at logical row y and byte column x relative to the origin (may be in the margin).
  size_t index(int64_t x, int64_t y) const {
    // With 2 rows and a margin of 9 (20 memory rows), bottom-up logical row 0 is memory row 20 - 1
    // - 9 = 10 and margin row -9 is memory row 19; top-down logical row 0 is memory row 9.
    const int64_t row = bottom_up ? rows - 1 - (y + margin) : y + margin;
    return size_t(row * row_bytes + x + margin);
  }
  uint8_t* origin() { return &mem[index(0, 0)]; }
  uint8_t at(int64_t x, int64_t y) const { return mem[index(x, y)]; }
};

// dest_x and dest_y are in source pixels; the destination byte position is derived by scaling
// them.
struct KernelCase {
  uint32_t mode;
  int32_t w, h, dest_x, dest_y, src_x, src_y;
  bool dest_bottom_up, src_bottom_up;
};

// Expected destination after a copy, pixel by pixel from the output position back to the source.
void check_copy(const VexilBlitter* b, const KernelCase& c, const Surface& dest,
                const std::vector<uint8_t>& src, int32_t src_pitch, const uint8_t* src_origin) {
  const uint32_t k = b->kernel;
  // Kernels 0 and 6 copy at 1x and the rest double; kernels 6 and above write 2 bytes per pixel.
  // For example, dest_x 5 under kernel 7 starts at byte 5 * 2 * 2 = 20.
  const int scale = k == 0 || k == 6 ? 1 : 2, bytes = k >= 6 ? 2 : 1;
  auto S = [&](int32_t col, int32_t row) {
    // Pixels are addressed relative to the rectangle's corner in the source; src_pitch may be
    // negative.
    return src_origin[int64_t(c.src_y + row) * src_pitch + c.src_x + col];
  };
  const uint8_t* t8 = static_cast<const uint8_t*>(b->smooth_table);
  const uint16_t* t16 = static_cast<const uint16_t*>(b->smooth_table);
  int mismatches = 0;
  const int64_t x0 = int64_t(c.dest_x) * scale * bytes, y0 = int64_t(c.dest_y) * scale;
  // Every byte of the surface is visited, margins included, so any write outside the rectangle
  // shows up as a byte that is not the sentinel.
  for (int64_t y = -dest.margin; y < dest.rows - dest.margin; ++y) {
    for (int64_t x = -dest.margin; x < dest.row_bytes - dest.margin; ++x) {
      const int64_t rx = x - x0, ry = y - y0;
      const bool inside = rx >= 0 && ry >= 0 && rx < int64_t(c.w) * scale * bytes &&
                          ry < int64_t(c.h) * scale && !((k == 2 || k == 8) && (ry & 1));
      uint32_t want = SENTINEL;
      if (inside) {
        const int32_t px = int32_t(rx / bytes), py = int32_t(ry);
        const int32_t col = px / scale, row = py / scale;
        const uint32_t s = S(col, row);
        uint32_t value;
        // Each source pixel covers a 2x2 block. The upper-left quarter takes the pair (left,
        // above), the upper-right (pixel, above), the lower-left (pixel, left), and the
        // lower-right the pixel itself: its index in 8-bit, its table entry for the pair (pixel,
        // pixel) in 16-bit. A neighbour outside the rectangle is replaced by the pixel itself.
        if (k == 3 || k == 9) {
          const uint32_t l = col ? S(col - 1, row) : s, a = row ? S(col, row - 1) : s;
          const uint32_t quad = (px & 1) | (py & 1) << 1;
          const uint32_t pairs[4][2] = {{l, a}, {s, a}, {s, l}, {s, s}};
          const uint32_t index = pairs[quad][0] * 256 + pairs[quad][1];
          value = k == 9 ? t16[index] : quad == 3 ? s : t8[index];
        } else {
          value = k >= 6 ? b->colour_table[s] : s;
        }
        // A 16-bit value is expected with its low byte at the even byte offset.
        want = bytes == 2 ? (value >> (8 * (rx & 1))) & 0xFF : value;
      }
      // Only the first five mismatches are reported; the count still covers them all.
      if (dest.at(x, y) != want && ++mismatches <= 5) {
        ADD_FAILURE() << "byte (" << x << ", " << y << "): " << int(dest.at(x, y)) << " != " << want;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Random frame memory with room for the rectangle at (src_x, src_y); returns the origin pointer.
const uint8_t* make_source(const KernelCase& c, std::mt19937& rng, std::vector<uint8_t>& src,
                           int32_t& pitch) {
  // The source is 3 columns and 2 rows larger than the rectangle needs. Bottom-up, the origin is
  // the last row and the pitch negative.
  const int32_t width = c.src_x + c.w + 3, height = c.src_y + c.h + 2;
  src.resize(size_t(width) * height);
  for (auto& v : src) v = uint8_t(rng());
  pitch = c.src_bottom_up ? -width : width;
  return c.src_bottom_up ? &src[size_t(width) * (height - 1)] : src.data();
}

// 8 modes times 5 geometries times 4 row-order combinations make 160 cases, from 1x1 up to odd
// widths and offset rectangles.
std::vector<KernelCase> kernel_cases() {
  const uint32_t modes[] = {VEXIL_BLIT_1X,
                            VEXIL_BLIT_2X,
                            VEXIL_BLIT_2X_INTERLACE,
                            VEXIL_BLIT_2X_SMOOTH,
                            VEXIL_BLIT_1X | VEXIL_BLIT_555,
                            VEXIL_BLIT_2X | VEXIL_BLIT_565,
                            VEXIL_BLIT_2X_INTERLACE | VEXIL_BLIT_565,
                            VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_555};
  struct Geometry {
    int32_t w, h, dest_x, dest_y, src_x, src_y;
  } geometries[] = {{1, 1, 0, 0, 0, 0}, {17, 3, 5, 2, 3, 1}, {33, 7, 0, 1, 1, 2},
                    {3, 19, 2, 0, 0, 0}, {40, 2, 1, 1, 7, 5}};
  std::vector<KernelCase> cases;
  for (uint32_t mode : modes) {
    for (const Geometry& g : geometries) {
      for (int flip = 0; flip < 4; ++flip) {
        cases.push_back({mode, g.w, g.h, g.dest_x, g.dest_y, g.src_x, g.src_y, (flip & 1) != 0,
                         (flip & 2) != 0});
      }
    }
  }
  return cases;
}

TEST(BlitterCopy, EveryKernelStaysInsideItsRectangle) {
  std::mt19937 rng(42);
  const std::vector<uint8_t> palette = random_palette(5);
  for (int mmx = 0; mmx < 2; ++mmx) {
    VexilUseMMX(mmx);  // the MMX kernels too, where this build and processor have them
    for (const KernelCase& c : kernel_cases()) {
      SCOPED_TRACE(testing::Message() << std::hex << "mode " << c.mode << std::dec << " " << c.w << "x"
                                      << c.h << " at " << c.dest_x << "," << c.dest_y << " bottom-up "
                                      << c.dest_bottom_up << c.src_bottom_up << " mmx " << mmx);
      BlitterPtr b = make(c.mode);
      VexilBlitterSetPalette(b.get(), palette.data(), 0);
      std::vector<uint8_t> src;
      int32_t src_pitch;
      const uint8_t* src_origin = make_source(c, rng, src, src_pitch);
      // The destination spans the rectangle's far edge plus 3 spare bytes per row, inside 9-byte
      // margins. For example, 5-6-5 2x with dest_x 5 and w 17 is (5 + 17) * 2 * 2 + 3 = 91 bytes
      // wide.
      const int scale = b->kernel == 0 || b->kernel == 6 ? 1 : 2, bytes = b->kernel >= 6 ? 2 : 1;
      Surface dest(int64_t(c.dest_x + c.w) * scale * bytes + 3, int64_t(c.dest_y + c.h) * scale, 9,
                   c.dest_bottom_up);
      ASSERT_EQ(VexilBlitterCopy(b.get(), dest.origin(), dest.pitch, c.dest_x, c.dest_y, src_origin,
                                 src_pitch, c.src_x, c.src_y, c.w, c.h),
                1);
      check_copy(b.get(), c, dest, src, src_pitch, src_origin);
    }
  }
  // Asks for the MMX kernels again so the tests after this one do not run with the switch off.
  VexilUseMMX(1);
}

TEST(BlitterCopy, SmoothingEdgesUseThePixelItself) {
  // A 2x2 rectangle: the top row's upper right and the left column's lower left pixels are T(S, S).
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = uint8_t(i);
  BlitterPtr b = make(VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565);
  VexilBlitterSetPalette(b.get(), p.data(), 0);
  const uint16_t* t = static_cast<const uint16_t*>(b->smooth_table);
  const uint8_t src[4] = {10, 20, 30, 40};
  uint16_t out[4][4];
  // The output pitch of 8 bytes is one row of four 16-bit pixels; the source pitch is 2.
  ASSERT_EQ(VexilBlitterCopy(b.get(), out, 8, 0, 0, src, 2, 0, 0, 2, 2), 1);
  auto T = [t](int a, int c) { return t[a * 256 + c]; };
  // For example, output (2, 1) is the lower-left quarter of source pixel 20, T(S, left) = T(20,
  // 10). Output (2, 0) is its upper-left quarter, T(left, above) = T(10, 20), where the missing
  // upper neighbour is the pixel itself.
  const uint16_t expect[4][4] = {
      {T(10, 10), T(10, 10), T(10, 20), T(20, 20)},
      {T(10, 10), T(10, 10), T(20, 10), T(20, 20)},
      {T(30, 10), T(30, 10), T(30, 20), T(40, 20)},
      {T(30, 30), T(30, 30), T(40, 30), T(40, 40)},
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out[y][x], expect[y][x]) << x << "," << y;
  }
}

// Every refused case must return 0 with all 256 sentinel bytes intact. A zero width or height
// returns 1 and writes nothing. At 2x, two pixels need 4 bytes, so a destination pitch of 3 is
// short and dest_x 7 reaches byte (7 + 2) * 2 = 18, past 16. The far-out coordinates and a pitch
// of 0x40000000 times row 0x40000000 overflow 32-bit arithmetic.
TEST(BlitterCopy, BadArgumentsWriteNothing) {
  BlitterPtr b = make(VEXIL_BLIT_2X);
  uint8_t src[64];
  for (int i = 0; i < 64; ++i) src[i] = uint8_t(i);
  struct Case {
    const char* what;
    bool null_blitter, null_dest, null_src;
    int32_t dest_pitch, dest_x, dest_y, src_pitch, src_x, src_y, w, h;
    int result;
  } cases[] = {
      {"null blitter", true, false, false, 16, 0, 0, 8, 0, 0, 2, 2, 0},
      {"null dest", false, true, false, 16, 0, 0, 8, 0, 0, 2, 2, 0},
      {"null src", false, false, true, 16, 0, 0, 8, 0, 0, 2, 2, 0},
      {"negative width", false, false, false, 16, 0, 0, 8, 0, 0, -2, 2, 0},
      {"negative height", false, false, false, 16, 0, 0, 8, 0, 0, 2, -1, 0},
      {"negative dest x", false, false, false, 16, -1, 0, 8, 0, 0, 2, 2, 0},
      {"negative dest y", false, false, false, 16, 0, -1, 8, 0, 0, 2, 2, 0},
      {"negative src x", false, false, false, 16, 0, 0, 8, -1, 0, 2, 2, 0},
      {"negative src y", false, false, false, 16, 0, 0, 8, 0, -1, 2, 2, 0},
      {"dest pitch shorter than the row", false, false, false, 3, 0, 0, 8, 0, 0, 2, 2, 0},
      {"src pitch shorter than the row", false, false, false, 16, 0, 0, 1, 0, 0, 2, 2, 0},
      {"dest rectangle past the pitch", false, false, false, 16, 7, 0, 8, 0, 0, 2, 2, 0},
      {"src rectangle past the pitch", false, false, false, 16, 0, 0, 8, 7, 0, 2, 2, 0},
      {"dest x far out", false, false, false, 16, 0x7FFFFFF0, 0, 8, 0, 0, 2, 2, 0},
      {"src x far out", false, false, false, 16, 0, 0, 8, 0x7FFFFFF0, 0, 2, 2, 0},
      {"rows overflow", false, false, false, 0x40000000, 0, 0x40000000, 8, 0, 0, 2, 2, 0},
      {"zero width", false, false, false, 16, 0, 0, 8, 0, 0, 0, 2, 1},
      {"zero height", false, false, false, 16, 0, 0, 8, 0, 0, 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> dest(256, SENTINEL);
    EXPECT_EQ(VexilBlitterCopy(c.null_blitter ? nullptr : b.get(), c.null_dest ? nullptr : dest.data(),
                               c.dest_pitch, c.dest_x, c.dest_y, c.null_src ? nullptr : src,
                               c.src_pitch, c.src_x, c.src_y, c.w, c.h),
              c.result);
    EXPECT_EQ(std::count(dest.begin(), dest.end(), SENTINEL), 256);
  }
}

TEST(BlitterPalette, BadArguments) {
  BlitterPtr plain = make(VEXIL_BLIT_1X);
  const std::vector<uint8_t> p = random_palette(1);
  EXPECT_EQ(VexilBlitterSetPalette(nullptr, p.data(), 0), 0);
  // A null blitter or a null palette is refused.
  EXPECT_EQ(VexilBlitterSetPalette(plain.get(), nullptr, 0), 0);
  // 8-bit without smoothing keeps no palette and needs none.
  EXPECT_EQ(VexilBlitterSetPalette(plain.get(), p.data(), 0), 1);
  EXPECT_EQ(plain->palette_count, 0u);
  // A null blitter is accepted by VexilBlitterFree.
  VexilBlitterFree(nullptr);
}

// ---- Names and the MMX switch ----

TEST(BlitterName, MmxSuffixFollowsTheSwitch) {
  BlitterPtr plain = make(VEXIL_BLIT_1X);
  BlitterPtr doubled = make(VEXIL_BLIT_2X);
  // The call returns the switch's state after it, so turning MMX off returns 0.
  EXPECT_EQ(VexilUseMMX(0), 0);
  EXPECT_EQ(VexilUseMMX(2), 0);  // asking does not change the switch
  EXPECT_EQ(name_of(doubled.get()), "8-bit 2x");
  // Turning the switch on returns nonzero only when the build has MMX kernels and, per the branch
  // below, the processor has MMX.
  const bool mmx = VexilUseMMX(1) != 0;
#if !defined(VEXIL_BLIT_HAS_MMX)
  EXPECT_FALSE(mmx);  // no MMX kernels in this build
#else
  EXPECT_EQ(mmx, blit_cpu_has_mmx());
#endif
  EXPECT_EQ(name_of(plain.get()), "8-bit 1x");
  EXPECT_EQ(name_of(doubled.get()), mmx ? "8-bit 2x using MMX" : "8-bit 2x");
}

TEST(BlitterName, BufferChecks) {
  BlitterPtr b = make(VEXIL_BLIT_2X_INTERLACE | VEXIL_BLIT_565);
  char small[7];
  std::memset(small, 'x', sizeof small);
  // Seven bytes hold six characters and the terminator, so the name is cut to "16-bit" and the
  // buffer is returned.
  EXPECT_EQ(VexilBlitterModeName(b.get(), small, sizeof small), small);
  EXPECT_STREQ(small, "16-bit");
  // A null buffer or a zero size returns null and writes nothing.
  EXPECT_EQ(VexilBlitterModeName(b.get(), nullptr, 10), nullptr);
  char one = 'x';
  EXPECT_EQ(VexilBlitterModeName(b.get(), &one, 0), nullptr);
  EXPECT_EQ(one, 'x');
  char buffer[VEXIL_BLIT_NAME_SIZE] = "x";
  // A null blitter still writes an empty string into a usable buffer, yet returns null.
  EXPECT_EQ(VexilBlitterModeName(nullptr, buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "");
}

#if defined(VEXIL_BLIT_HAS_MMX)
// The MMX kernels against the plain ones on random rows of every width around their step sizes.
TEST(BlitterMmx, KernelsEqualThePlainOnes) {
  if (!blit_cpu_has_mmx()) GTEST_SKIP() << "no MMX on this processor";
  struct Pair {
    BlitKernel plain, mmx;
    int bytes;
  } pairs[] = {{blit_8_2x, blit_8_2x_mmx, 1}, {blit_8_2x_interlace, blit_8_2x_interlace_mmx, 1}};
  std::mt19937 rng(9);
  uint16_t colours[256];
  for (auto& c : colours) c = uint16_t(rng());
  for (const Pair& p : pairs) {
    for (int32_t w = 1; w <= 41; ++w) {
      for (int flip = 0; flip < 2; ++flip) {
        // Heights run from 3 to 6 as the width changes; the source pitch w + 1 leaves a spare
        // column per row.
        const int32_t h = 3 + w % 4;
        std::vector<uint8_t> src(size_t(w + 1) * h);
        for (auto& v : src) v = uint8_t(rng());
        // 5 extra bytes make each row length odd, so no row but the first starts on an even
        // address.
        const int64_t row = int64_t(w) * 2 * p.bytes + 5;  // odd: unaligned rows
        std::vector<uint8_t> out[2];
        for (int which = 0; which < 2; ++which) {
          // Each buffer has 2h + 2 rows plus one byte, and the first output row starts one row and
          // one byte in, so sentinels lie before and after the doubled rows. Flipped, the first
          // output row is row 2h and the pitch is negative.
          out[which].assign(size_t(row * (2 * h + 2) + 1), SENTINEL);
          BlitArgs a;
          a.dest_pitch = flip ? -row : row;
          a.dest = &out[which][size_t(flip ? row * (2 * h) + 1 : row + 1)];
          a.src = src.data();
          a.src_pitch = w + 1;
          a.w = w;
          a.h = h;
          a.colours = colours;
          a.smooth = nullptr;
          (which ? p.mmx : p.plain)(a);
        }
        // Whole buffers are compared, sentinels included, so both kernels must also agree on every
        // byte they leave alone.
        EXPECT_EQ(out[0], out[1]) << "width " << w << " bytes " << p.bytes << " flip " << flip;
      }
    }
  }
}
#endif

}  // namespace
