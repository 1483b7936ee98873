// Tests of the portable screen arithmetic: sizes, type fit, blit modes, palette merging, scaling,
// work-area clipping and the rectangle batch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/blitter.h"
#include "display/screen_rules.h"

// Each table lists inputs with the expected result. The failure message streams the input, so a
// broken row names itself.
TEST(ScreenRules, SizesAndCounts) {
  // Pitches expect the width rounded up to a multiple of 8: 1 and 7 give 8, 9 gives 16 and 330
  // gives 336, while 320 stays 320.
  struct { int32_t w, pitch; } pitches[] = {{1, 8}, {7, 8}, {8, 8}, {9, 16}, {320, 320}, {330, 336}};
  for (auto& c : pitches) EXPECT_EQ(screen_pitch(c.w), c.pitch) << c.w;
  // The larger frames expect one batch entry per 512 pixels: 320x240 is 76800 pixels and gives
  // 150, 640x480 gives 600 and 128x128 gives 32. The 64x100 and 63x1000 rows both expect 16.
  struct { int32_t w, h, cap; } caps[] = {{63, 1000, 16}, {320, 240, 150},
                                          {640, 480, 600}, {64, 100, 16}, {128, 128, 32}};
  for (auto& c : caps) EXPECT_EQ(screen_batch_capacity(c.w, c.h), c.cap) << c.w << "x" << c.h;
  // Colour counts expect 2 to the power of planes times bits, held at 1 << 24 once that product
  // reaches 24. So 32-bit, 24-bit and three 8-bit planes all give 1 << 24, and four 1-bit planes
  // give 16.
  struct { int32_t planes, bits; uint32_t colours; } cols[] = {
      {1, 8, 256}, {1, 16, 65536}, {1, 32, 1u << 24}, {4, 1, 16}, {1, 24, 1u << 24}, {3, 8, 1u << 24}};
  for (auto& c : cols) EXPECT_EQ(screen_colour_count(c.planes, c.bits), c.colours);
}

TEST(ScreenRules, FullScreenFit) {
  // In these rows a 320-wide frame fits a full-screen type only when its height is at most that
  // type's height: 180 and 240 fit 320x240, and 201 does not fit 320x200. Width 330, a stretched
  // frame and the DIB type are each refused.
  struct { int32_t type, w, h; bool stretched, fits; } cases[] = {
      {VEXIL_SCREEN_320X240, 320, 180, false, true},   {VEXIL_SCREEN_320X200, 320, 180, false, true},
      {VEXIL_SCREEN_320X240, 330, 180, false, false},  {VEXIL_SCREEN_320X200, 330, 180, false, false},
      {VEXIL_SCREEN_320X240, 320, 240, false, true},   {VEXIL_SCREEN_320X200, 320, 201, false, false},
      {VEXIL_SCREEN_320X200_DIRECT, 320, 200, false, true}, {VEXIL_SCREEN_320X240, 160, 120, true, false},
      {VEXIL_SCREEN_DIB, 320, 200, false, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(screen_fullscreen_fits(c.type, c.w, c.h, c.stretched), c.fits) << c.type << " " << c.w << "x" << c.h;
}

// DISPDIB belongs to the 16/32-bit systems only: the platform bit of the version decides.
TEST(ScreenRules, DispdibOnlyOnSixteenThirtyTwoBitSystems) {
  const struct { uint32_t version; bool offered; } cases[] = {
      {0xC0000A04u, true},   // 4.10, platform bit set
      {0x80000003u, true},   // 3.x with the platform bit (32-bit extensions on a 16-bit system)
      {0x1DB10106u, false},  // 6.1 build 7601
      {0x23F00206u, false},  // 6.2
      {0x00000004u, false},  // 4.0, platform bit clear
  };
  // The version is streamed in hex, so a failing row shows the value as written in the table.
  for (const auto& c : cases) EXPECT_EQ(screen_dispdib_offered(c.version), c.offered) << std::hex << c.version;
}

TEST(ScreenRules, DirectWritesAndBlitModes) {
  // In these cases direct writes need 256 or 65536 colours and an output the same size as the
  // frame or exactly double in both directions. They also need no VEXIL_SCREEN_NO_DIRECTDRAW flag;
  // 1 << 24 and 16 colours are both refused.
  EXPECT_TRUE(screen_direct_possible(65536, 160, 120, 320, 240, 0));
  EXPECT_TRUE(screen_direct_possible(256, 160, 120, 160, 120, 0));
  EXPECT_FALSE(screen_direct_possible(65536, 160, 120, 480, 360, 0));  // 3x
  EXPECT_FALSE(screen_direct_possible(65536, 160, 120, 320, 120, 0));  // 2x one way only
  EXPECT_FALSE(screen_direct_possible(1u << 24, 160, 120, 160, 120, 0));
  EXPECT_FALSE(screen_direct_possible(16, 160, 120, 160, 120, 0));
  EXPECT_FALSE(screen_direct_possible(65536, 160, 120, 160, 120, VEXIL_SCREEN_NO_DIRECTDRAW));

  // Rows give stretch, flags, bit depth, the red, green and blue masks and the expected mode. The
  // rows with masks 0xF800, 0x7E0, 0x1F expect 0xC0000000 added to 2, 4 or 8, chosen by the smooth
  // and interlace flags. The 0x7C00 row expects 0x80000000 plus 1. Masks in blue-first order and
  // the 24- and 32-bit depths get VEXIL_SCREEN_NO_BLIT.
  struct { bool stretched; uint32_t flags, bits, r, g, b, mode; } cases[] = {
      {false, 0, 8, 0, 0, 0, 1},
      {true, 0, 16, 0xF800, 0x7E0, 0x1F, 0xC0000000u + 2},
      {true, VEXIL_SCREEN_SMOOTH, 16, 0xF800, 0x7E0, 0x1F, 0xC0000000u + 4},
      {true, VEXIL_SCREEN_INTERLACE, 16, 0xF800, 0x7E0, 0x1F, 0xC0000000u + 8},
      {true, VEXIL_SCREEN_SMOOTH | VEXIL_SCREEN_INTERLACE, 8, 0, 0, 0, 4},
      {false, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x80000000u + 1},
      {false, 0, 16, 0x1F, 0x7E0, 0xF800, VEXIL_SCREEN_NO_BLIT},  // BGR order
      {false, 0, 32, 0xFF0000, 0xFF00, 0xFF, VEXIL_SCREEN_NO_BLIT},
      {false, 0, 24, 0xFF0000, 0xFF00, 0xFF, VEXIL_SCREEN_NO_BLIT},
  };
  for (auto& c : cases)
    EXPECT_EQ(screen_blit_mode(c.stretched, c.flags, c.bits, c.r, c.g, c.b), c.mode) << c.bits;
}

TEST(ScreenRules, PaletteLayouts) {
  // Entry 1 holds red 0x11, green 0x22, blue 0x33 in each layout.
  struct { uint32_t layout; std::vector<uint8_t> entry; } cases[] = {
      {0, {0x11, 0x22, 0x33}},
      {2, {0x33, 0x22, 0x11}},
      {4, {0x11, 0x22, 0x33, 0}},
      {6, {0x33, 0x22, 0x11, 0}},
      {12, {0, 0x11, 0x22, 0x33}},
      {14, {0, 0x33, 0x22, 0x11}},
      {1, {0x11, 0, 0x22, 0, 0x33, 0}},
      {7, {0x33, 0, 0x22, 0, 0x11, 0, 0, 0}},
  };
  for (auto& c : cases) {
    // Every byte starts as 0xEE, so reading entry 0 or 2, or the wrong offset within entry 1,
    // gives something other than 0x11, 0x22 or 0x33. The entry size comes from the row, so layout
    // 1 uses 6-byte entries and layout 7 uses 8-byte ones.
    std::vector<uint8_t> pal(256 * c.entry.size(), 0xEE);
    // Entry 1 starts one entry size into the table.
    std::memcpy(pal.data() + c.entry.size(), c.entry.data(), c.entry.size());
    uint8_t r, g, b;
    screen_palette_entry(pal.data(), c.layout, 1, &r, &g, &b);
    EXPECT_EQ(r, 0x11) << c.layout;
    EXPECT_EQ(g, 0x22) << c.layout;
    EXPECT_EQ(b, 0x33) << c.layout;
  }
}

namespace {
// Builds a screen whose usable range is 10 up to, but not including, 246, so entries 0 to 9 and
// 246 to 255 are static colours. The table holds 4 bytes per entry in blue, green, red order with
// the fourth byte left zero. Every static red is 0x40, and entry i has blue i and green 255 - i.
VexilScreen static_screen() {
  VexilScreen s{};
  s.first_usable = 10;
  s.end_usable = 246;
  s.palette_colours = 256;
  for (int i = 0; i < 256; ++i) {
    s.palette_table[4 * i + 0] = static_cast<uint8_t>(i);       // blue
    s.palette_table[4 * i + 1] = static_cast<uint8_t>(255 - i); // green
    s.palette_table[4 * i + 2] = 0x40;                          // red
  }
  // The system's white at 255.
  std::memset(s.palette_table + 4 * 255, 0xFF, 3);
  return s;
}
}  // namespace

TEST(ScreenRules, MergeKeepsStaticColoursAndMovesClashes) {
  VexilScreen s = static_screen();
  // The requested palette is 3 bytes per entry in red, green, blue order, with entry i asking for
  // red i, green 1 and blue 2. Entry 20 starts at byte 60 and entry 21 at byte 63.
  std::vector<uint8_t> pal(768);
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = static_cast<uint8_t>(i);
    pal[3 * i + 1] = 1;
    pal[3 * i + 2] = 2;
  }
  // Index 20 asks for white (clash with 255: red 0xFF has both low bits set, so it goes down);
  // index 21 asks for the static colour of 250 (red 0x40 goes up).
  pal[60] = pal[61] = pal[62] = 0xFF;
  pal[63] = 0x40;
  pal[64] = 5;
  pal[65] = 250;
  ScreenPaletteEntry logical[256];
  screen_merge_palette(&s, pal.data(), VEXIL_PALETTE_LAYOUT_RGB, logical);

  // The clashing red of entry 20 moves from 0xFF to 0xFE while its green and blue stay 0xFF, and
  // entry 21's red moves from 0x40 to 0x41. The logical palette carries the moved value together
  // with SCREEN_PC_NOCOLLAPSE.
  EXPECT_EQ(s.palette_table[4 * 20 + 2], 0xFE);
  EXPECT_EQ(s.palette_table[4 * 20 + 1], 0xFF);
  EXPECT_EQ(s.palette_table[4 * 20 + 0], 0xFF);
  EXPECT_EQ(s.palette_table[4 * 21 + 2], 0x41);
  EXPECT_EQ(logical[20].red, 0xFE);
  EXPECT_EQ(logical[20].flags, SCREEN_PC_NOCOLLAPSE);
  // An ordinary usable entry is stored as given.
  EXPECT_EQ(s.palette_table[4 * 30 + 2], 30);
  EXPECT_EQ(s.palette_table[4 * 30 + 1], 1);
  EXPECT_EQ(s.palette_table[4 * 30 + 0], 2);
  // Static entries stay and are copied with flags 0.
  for (int i : {0, 9, 246, 255}) {
    EXPECT_EQ(logical[i].flags, 0) << i;
    EXPECT_EQ(logical[i].red, s.palette_table[4 * i + 2]) << i;
    EXPECT_EQ(logical[i].blue, s.palette_table[4 * i]) << i;
  }
  // Entries 5 and 250 are static, so their red stays 0x40 even though the request asked for red 5
  // and red 250 there.
  EXPECT_EQ(s.palette_table[4 * 5 + 2], 0x40);
  EXPECT_EQ(s.palette_table[4 * 250 + 2], 0x40);
}

// With the usable range covering all 256 entries, even 256 identical white requests are kept
// unchanged, and each is flagged SCREEN_PC_NOCOLLAPSE.
TEST(ScreenRules, MergeWithoutStaticColoursUsesEverything) {
  VexilScreen s{};
  s.first_usable = 0;
  s.end_usable = 256;
  std::vector<uint8_t> pal(768, 0xFF);
  ScreenPaletteEntry logical[256];
  screen_merge_palette(&s, pal.data(), VEXIL_PALETTE_LAYOUT_RGB, logical);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(s.palette_table[4 * i + 2], 0xFF) << i;  // no static colours to clash with
    ASSERT_EQ(logical[i].flags, SCREEN_PC_NOCOLLAPSE) << i;
  }
  ScreenPaletteEntry made[256];
  // screen_logical_palette must rebuild, from the screen state alone, exactly the array the merge
  // returned, byte for byte.
  screen_logical_palette(&s, made);
  EXPECT_EQ(std::memcmp(made, logical, sizeof made), 0);
}

// Each coordinate is multiplied by the output size and divided by the frame size. So x 33 times
// 300/100 gives 99, y 7 times 100/50 gives 14, width 34 gives 102 and height 43 gives 86.
TEST(ScreenRules, ScaleUsesWideProducts) {
  VexilScreen s{};
  s.width = 100;
  s.height = 50;
  s.out_width = 300;
  s.out_height = 100;
  ScreenOutRect r = screen_scale_rect(&s, 33, 7, 34, 43);
  EXPECT_EQ(r.x, 99);
  EXPECT_EQ(r.y, 14);
  EXPECT_EQ(r.w, 102);
  EXPECT_EQ(r.h, 86);
  // With width 3 and output 2000000000, x 3 becomes 3 times 2000000000 divided by 3. The product
  // must be formed in a wider type for the result to come back as 2000000000.
  s.width = 3;
  s.out_width = 2000000000;
  EXPECT_EQ(screen_scale_rect(&s, 3, 0, 3, 0).x, 2000000000);  // 6e9 would overflow 32 bits
}

TEST(ScreenRules, WorkAreaClipping) {
  // The work area is 800 by 560 at the origin. Each row gives the frame's screen origin and
  // whether each source pixel covers two screen pixels. It then gives the source rectangle,
  // whether anything is left, and the clipped rectangle.
  const VexilScreenRect area{0, 0, 800, 560};
  struct { int32_t ox, oy; bool doubled; int32_t x, y, w, h; bool kept; int32_t ex, ey, ew, eh; } cases[] = {
      {10, 10, false, 0, 0, 100, 100, true, 0, 0, 100, 100},       // inside
      {-30, 0, false, 0, 0, 100, 10, true, 30, 0, 70, 10},         // left overhang
      {0, -5, false, 0, 0, 10, 10, true, 0, 5, 10, 5},             // top overhang
      {750, 0, false, 0, 0, 100, 10, true, 0, 0, 50, 10},          // right overhang
      {0, 550, false, 0, 0, 10, 20, true, 0, 0, 10, 10},           // below the area (taskbar)
      {-31, 0, true, 0, 0, 100, 10, true, 16, 0, 84, 10},          // doubled: 31 screen px = 16 source px
      {701, 0, true, 0, 0, 100, 10, true, 0, 0, 49, 10},           // doubled: 99 over -> 50 cut
      {800, 0, false, 0, 0, 10, 10, false, 0, 0, 0, 0},            // entirely right
      {-10, 0, false, 0, 0, 10, 10, false, 0, 0, 0, 0},            // right edge on the left edge
      {0, 0, false, 5, 600, 10, 10, false, 0, 0, 0, 0},            // below
  };
  // In the doubled rows a cut is rounded up to whole source pixels. Origin -31 cuts 31 screen
  // pixels, which is 16 source pixels, leaving 84. Origin 701 with 100 doubled pixels ends at 901,
  // 101 past 800, so 51 are cut and 49 remain.
  for (auto& c : cases) {
    int32_t x = c.x, y = c.y, w = c.w, h = c.h;
    // The rectangle is passed by pointer and clipped in place; its new values are compared only
    // when something is kept.
    bool kept = screen_clip_to_area(area, c.ox, c.oy, c.doubled, &x, &y, &w, &h);
    ASSERT_EQ(kept, c.kept) << c.ox << "," << c.oy;
    if (!kept) continue;
    EXPECT_EQ(x, c.ex) << c.ox;
    EXPECT_EQ(y, c.ey) << c.ox;
    EXPECT_EQ(w, c.ew) << c.ox;
    EXPECT_EQ(h, c.eh) << c.ox;
    // No written screen pixel lies outside the area.
    int s = c.doubled ? 2 : 1;
    EXPECT_GE(c.ox + x * s, area.left);
    EXPECT_LE(c.ox + (x + w) * s, area.right);
    EXPECT_GE(c.oy + y * s, area.top);
    EXPECT_LE(c.oy + (y + h) * s, area.bottom);
  }
}

// The frame is 100 by 50. x -5 with width 20 is cut to x 0 and width 15, and y 40 with height 20
// is cut to height 10.
TEST(ScreenRules, FrameClipping) {
  VexilScreen s{};
  s.width = 100;
  s.height = 50;
  int32_t x = -5, y = 40, w = 20, h = 20;
  ASSERT_TRUE(screen_clip_to_frame(&s, &x, &y, &w, &h));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(w, 15);
  EXPECT_EQ(h, 10);
  // A zero width leaves nothing, so the clip refuses it.
  x = 10, y = 10, w = 0, h = 5;
  EXPECT_FALSE(screen_clip_to_frame(&s, &x, &y, &w, &h));
  // 2147483000 plus 2000 passes the int32_t maximum. The rectangle lies far right of a 100-wide
  // frame and must be refused without wrapping round into range.
  x = 2147483000, y = 0, w = 2000, h = 1;
  EXPECT_FALSE(screen_clip_to_frame(&s, &x, &y, &w, &h));
}

// Each batched rectangle takes six int32_t values, the two given first and then the four after
// them, so storage for capacity 2 is 12 values.
TEST(ScreenRules, BatchCollectsUntilFull) {
  VexilScreen s{};
  std::vector<int32_t> storage(6 * 2);
  s.batch = storage.data();
  s.batch_cursor = s.batch;
  s.batch_capacity = 2;
  int dc = 0;
  // While batch_mode is not VEXIL_BATCH_COLLECT the append refuses and stores nothing, so the
  // first stored values come from the second call.
  EXPECT_FALSE(screen_batch_append(&s, &dc, 0, 0, 1, 2, 3, 4));  // not collecting
  s.batch_mode = VEXIL_BATCH_COLLECT;
  EXPECT_TRUE(screen_batch_append(&s, &dc, 5, 6, 1, 2, 3, 4));
  EXPECT_TRUE(screen_batch_append(&s, nullptr, 7, 8, 9, 10, 11, 12));
  EXPECT_FALSE(screen_batch_append(&s, &dc, 0, 0, 1, 1, 1, 1));  // full: drawn at once by the caller
  EXPECT_EQ(s.batch_count, 2);
  EXPECT_EQ(s.batch_cursor, s.batch + 12);
  // batch_dc holds the device context of the last successful append, here nullptr; the refused
  // third call with &dc leaves it unchanged.
  EXPECT_EQ(s.batch_dc, nullptr);
  EXPECT_EQ(storage, (std::vector<int32_t>{5, 6, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12}));
}

TEST(ScreenRules, NameTexts) {
  // Only type 5 changes its name with the wing flag. Types 6 and -1 are outside the known types
  // and give an empty string.
  struct { int32_t type, wing; const char* name; } cases[] = {
      {0, 0, "Automatic"}, {1, 0, "Full screen 320x240"}, {2, 0, "Full screen 320x200"},
      {3, 0, "Full screen 320x200 direct"}, {4, 0, "Standard Windows DIBs"}, {5, 0, "DIBSection"},
      {5, 1, "WinG"}, {6, 0, ""}, {-1, 0, ""}};
  for (auto& c : cases) EXPECT_STREQ(VexilScreenTypeName(c.type, c.wing), c.name);
  VexilScreen s{};
  s.type = VEXIL_SCREEN_DIBSECTION;
  s.uses_wing = 1;
  // VexilScreenName takes the name from the screen's type and uses_wing, and gives an empty string
  // for a null screen.
  EXPECT_STREQ(VexilScreenName(&s), "WinG");
  EXPECT_STREQ(VexilScreenName(nullptr), "");
}
