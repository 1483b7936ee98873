// The screens on a real window: every type the system offers is opened, filled with a known pattern
// and palette, drawn at 1x and 2x, and the window's pixels read back; the rectangle batch, the
// zero-size rectangle, the fall-back to standard DIBs and the types this system lacks.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/blitter.h"
#include "display/screen.h"
#include "display/screen_win32.h"

namespace {

// With 37 columns each frame row is expected to take 40 bytes (the pitch), so every row carries
// three padding bytes and any code that steps by the width instead of the pitch shows up as
// shifted pixels.
constexpr int kW = 37, kH = 23;  // odd sizes: the pitch is padded
// Each frame is drawn at this offset in the client area, and check_rect adds it to every sampled
// point, so a frame drawn at the origin fails the checks.
constexpr int kDestX = 5, kDestY = 7;

// Reporting the background as already erased keeps default erasing from painting over pixels the
// screens drew before capture reads them.
LRESULT CALLBACK test_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(w, msg, wp, lp);
}

// A plain top-level popup whose client area the screens draw into.
class TestWindow {
 public:
  // Each fixture builds a new window; on later constructions RegisterClassA fails because the
  // class already exists, and CreateWindowExA uses the registered class. The popup has no border,
  // so its 200 by 160 client area is what capture reads.
  TestWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = test_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VexilScreenTest";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "VexilScreenTest", "screen", WS_POPUP | WS_VISIBLE, 60, 50, 200, 160, nullptr,
                              nullptr, wc.hInstance, nullptr);
    // Bringing the window forward and draining its first messages lets it be shown and painted
    // before any screen draws into it.
    SetForegroundWindow(window_);
    pump();
  }
  ~TestWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }
  // Dispatches every message already queued for this thread and returns as soon as the queue is
  // empty, without waiting.
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }

 private:
  HWND window_;
};

// The window's client pixels as 0x00RRGGBB, read through a screen-compatible DIB section.
struct Capture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  // Row-major index, widened to size_t before the multiply: y = 2, w = 200 gives 400 + x.
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Capture capture(HWND window, int w, int h) {
  Capture c;
  c.w = w;
  c.h = h;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so row 0 of bits is the top client row, as at()
  // expects.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC wdc = GetDC(window);
  HDC mdc = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mdc, bmp);
  BitBlt(mdc, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
  // GDI may batch the BitBlt; the flush makes sure the bits are written before they are copied
  // out.
  GdiFlush();
  c.px.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + static_cast<size_t>(w) * h);
  // Only the colour bytes are compared; the high byte is cleared so every value is 0x00RRGGBB.
  for (auto& p : c.px) p &= 0xFFFFFF;
  SelectObject(mdc, old);
  DeleteObject(bmp);
  DeleteDC(mdc);
  ReleaseDC(window, wdc);
  return c;
}

// Palette: index i is red i, green 255 - i, blue (i * 8) & 0xF8, as three bytes red first.
std::vector<uint8_t> test_palette() {
  // 256 entries of three bytes each.
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<uint8_t>(i);
    p[3 * i + 1] = static_cast<uint8_t>(255 - i);
    p[3 * i + 2] = static_cast<uint8_t>((i * 8) & 0xF8);
  }
  return p;
}
// Mirrors test_palette as 0x00RRGGBB: index 10 gives red 0x0A, green 245 = 0xF5, blue 80 & 0xF8 =
// 0x50, so 0x0AF550.
uint32_t colour_of(int index) {
  return (static_cast<uint32_t>(index) << 16) | (static_cast<uint32_t>(255 - index) << 8) |
         static_cast<uint32_t>((index * 8) & 0xF8);
}
// Colours compared at the precision of the display (16-bit displays keep 5-6-5 bits).
bool same_colour(uint32_t a, uint32_t b, int bits) {
  if (bits >= 24) return a == b;
  // Keeps the top 5 bits of red and blue and the top 6 of green, so 5-6-5 rounding on the display
  // does not count as a wrong pixel.
  uint32_t mask = 0xF8FCF8;
  return (a & mask) == (b & mask);
}

// Values stay in 1..250, never 0, so the black frame a screen starts with cannot pass for drawn
// data; x = 2, y = 1, salt 0 gives 1 + 27 % 250 = 28.
uint8_t pattern(int x, int y, int salt) { return static_cast<uint8_t>(1 + (x * 7 + y * 13 + salt) % 250); }

// Writes the pattern in frame coordinates; a negative w or h runs to the frame edge. On bottom-up
// screens frame row y sits at memory row height - 1 - y, so with height 23, row 0 goes to row 22.
void fill(VexilScreen* s, int salt, int x0 = 0, int y0 = 0, int w = -1, int h = -1) {
  if (w < 0) w = s->width;
  if (h < 0) h = s->height;
  for (int y = y0; y < y0 + h; ++y) {
    int row = s->bottom_up ? s->height - 1 - y : y;
    for (int x = x0; x < x0 + w; ++x) s->frame_memory[static_cast<size_t>(row) * s->pitch + x] = pattern(x, y, salt);
  }
}

int display_bits() {
  HDC dc = GetDC(nullptr);
  // Bits per pixel times planes is the primary display's colour depth.
  int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return bits;
}

// Checks the output of frame rectangle (x, y, w, h) in the capture against the pattern with salt;
// returns the number of wrong pixels (reporting the first).
int check_rect(const Capture& c, const VexilScreen* s, int salt, int x0, int y0, int w, int h, int bits) {
  // The scale is the integer ratio of output to frame size, such as 74 / 37 = 2, and every copy of
  // every frame pixel is compared. Only the first mismatch is reported, but all are counted.
  int scale_x = s->out_width / s->width, scale_y = s->out_height / s->height;
  int wrong = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      for (int dy = 0; dy < scale_y; ++dy)
        for (int dx = 0; dx < scale_x; ++dx) {
          uint32_t got = c.at(kDestX + x * scale_x + dx, kDestY + y * scale_y + dy);
          uint32_t want = colour_of(pattern(x, y, salt));
          if (!same_colour(got, want, bits) && wrong++ == 0)
            ADD_FAILURE() << "pixel " << x << "," << y << " (+" << dx << "," << dy << "): got " << std::hex << got
                          << " want " << want;
        }
  return wrong;
}

// The frame is opened with output size kW and kH times scale; expect_type is the type the screen
// should report, which is DIB section even for the automatic request.
struct OpenCase {
  const char* what;
  uint32_t type_and_flags;
  int scale;
  int32_t expect_type;
};

class ScreenTest : public ::testing::Test {
 protected:
  // screen_reset_system runs before and after each test, so the true passed in the fall-back test
  // does not reach later tests.
  void SetUp() override { screen_reset_system(false); }
  void TearDown() override { screen_reset_system(false); }
  TestWindow window_;
};

}  // namespace

TEST_F(ScreenTest, EveryWindowedTypeShowsThePatternAtOneAndTwoTimes) {
  const int bits = display_bits();
  const OpenCase cases[] = {
      {"DIB 1x", VEXIL_SCREEN_DIB, 1, VEXIL_SCREEN_DIB},
      {"DIB 2x", VEXIL_SCREEN_DIB, 2, VEXIL_SCREEN_DIB},
      {"DIB section 1x", VEXIL_SCREEN_DIBSECTION, 1, VEXIL_SCREEN_DIBSECTION},
      {"DIB section 2x", VEXIL_SCREEN_DIBSECTION, 2, VEXIL_SCREEN_DIBSECTION},
      {"DIB section 2x smooth", VEXIL_SCREEN_DIBSECTION | VEXIL_SCREEN_SMOOTH, 2, VEXIL_SCREEN_DIBSECTION},
      {"DIB section 2x interlace", VEXIL_SCREEN_DIBSECTION | VEXIL_SCREEN_INTERLACE, 2, VEXIL_SCREEN_DIBSECTION},
      {"DIB section 3x", VEXIL_SCREEN_DIBSECTION, 3, VEXIL_SCREEN_DIBSECTION},
      {"no DirectDraw 2x", VEXIL_SCREEN_DIBSECTION | VEXIL_SCREEN_NO_DIRECTDRAW, 2, VEXIL_SCREEN_DIBSECTION},
      {"automatic", VEXIL_SCREEN_AUTO, 1, VEXIL_SCREEN_DIBSECTION},
  };
  const std::vector<uint8_t> palette = test_palette();
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // For 2x the output is 74 by 46; 1x passes the frame size itself.
    VexilScreen* s = VexilScreenOpen(window_.get(), c.type_and_flags, kW, kH, kW * c.scale, kH * c.scale);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, c.expect_type);
    EXPECT_EQ(s->pitch, 40);
    EXPECT_EQ(s->stretched, c.scale != 1 ? 1u : 0u);
    EXPECT_EQ(s->usable_colours, s->end_usable - s->first_usable);
    // The frame memory starts black.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(s->frame_memory[y * s->pitch + x], 0);
    if (bits > 16) {
      EXPECT_EQ(s->blitter, nullptr) << "the blitter writes only 8- and 16-bit displays";
      EXPECT_EQ(s->blit_mode, VEXIL_SCREEN_NO_BLIT);
    }
    if (c.scale == 3) {
      EXPECT_EQ(s->blitter, nullptr) << "3x goes through StretchBlt";
    }
    // rect_mode must be 1 only for standard DIBs, at any whole-number scale.
    EXPECT_EQ(s->rect_mode, s->type == VEXIL_SCREEN_DIB ? 1 : 0);  // whole multiples are never "quarter"

    fill(s, 0);
    VexilScreenSetPalette(s, palette.data(), VEXIL_PALETTE_LAYOUT_RGB);
    // On displays of more than 256 colours a new palette leaves a redraw pending. The next blit,
    // although only 4 by 4, then reports VEXIL_SCREEN_REDRAWN, and the check of the whole frame
    // below shows it drew everything. Otherwise the full frame is blitted here.
    EXPECT_EQ(s->redraw_pending, s->screen_colours > 256 ? 1u : 0u);
    int32_t r = VexilScreenBlit(s, nullptr, kDestX, kDestY, 3, 3, 4, 4);
    EXPECT_EQ(r, s->screen_colours > 256 ? VEXIL_SCREEN_REDRAWN : 0);
    if (r == 0) VexilScreenBlit(s, nullptr, kDestX, kDestY, 0, 0, kW, kH);
    EXPECT_EQ(s->has_drawn, 1u);
    Capture cap = capture(window_.get(), 200, 160);
    EXPECT_EQ(check_rect(cap, s, 0, 0, 0, kW, kH, bits), 0);

    // One changed rectangle is drawn, nothing else.
    fill(s, 5, 10, 4, 6, 5);
    // This region differs from the screen until it is blitted, so its old salt-0 pixels must still
    // show.
    fill(s, 9, 20, 10, 3, 3);  // changed but not drawn
    EXPECT_EQ(VexilScreenBlit(s, nullptr, kDestX, kDestY, 10, 4, 6, 5), 0);
    // A zero-width rectangle returns 0 and draws none of the changed region.
    EXPECT_EQ(VexilScreenBlit(s, nullptr, kDestX, kDestY, 20, 10, 0, 3), 0);  // zero width: nothing
    cap = capture(window_.get(), 200, 160);
    EXPECT_EQ(check_rect(cap, s, 5, 10, 4, 6, 5, bits), 0);
    EXPECT_EQ(check_rect(cap, s, 0, 20, 10, 3, 3, bits), 0);
    // Columns 0 to 9 were never changed and must still show the first fill.
    EXPECT_EQ(check_rect(cap, s, 0, 0, 0, 10, kH, bits), 0);
    VexilScreenClose(s);
  }
}

TEST_F(ScreenTest, BatchCollectsThenDrawsAndAFullBatchDrawsAtOnce) {
  const int bits = display_bits();
  VexilScreen* s = VexilScreenOpen(window_.get(), VEXIL_SCREEN_DIBSECTION, kW, kH, 0, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->batch_capacity, 16);
  const std::vector<uint8_t> palette = test_palette();
  VexilScreenSetPalette(s, palette.data(), VEXIL_PALETTE_LAYOUT_RGB);
  fill(s, 0);
  VexilScreenBlit(s, nullptr, kDestX, kDestY, 0, 0, kW, kH);
  // Blitting twice makes sure any redraw the palette left pending is used up before the batch
  // starts.
  VexilScreenBlit(s, nullptr, kDestX, kDestY, 0, 0, kW, kH);

  fill(s, 3);
  VexilScreenBeginBatch(s);
  // 17 one-pixel-row rectangles; the 17th no longer fits and is drawn at once.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(VexilScreenBlit(s, nullptr, kDestX, kDestY, 0, i, kW, 1), 0);
  EXPECT_EQ(s->batch_count, 16);
  Capture cap = capture(window_.get(), 200, 160);
  // Rows 0 to 15 were only collected, so the capture still shows salt 0 there.
  EXPECT_EQ(check_rect(cap, s, 0, 0, 0, kW, 16, bits), 0) << "collected rows are not drawn yet";
  EXPECT_EQ(check_rect(cap, s, 3, 0, 16, kW, 1, bits), 0) << "the rectangle beyond the batch is drawn at once";
  // Ending the batch draws the collected rectangles, returns to direct mode and empties the batch.
  EXPECT_EQ(VexilScreenEndBatch(s), 0);
  EXPECT_EQ(s->batch_mode, VEXIL_BATCH_DIRECT);
  EXPECT_EQ(s->batch_count, 0);
  cap = capture(window_.get(), 200, 160);
  EXPECT_EQ(check_rect(cap, s, 3, 0, 0, kW, 17, bits), 0);
  // Rows 17 to 22 were filled but never blitted, so salt 0 remains.
  EXPECT_EQ(check_rect(cap, s, 0, 0, 17, kW, kH - 17, bits), 0);
  VexilScreenClose(s);
}

TEST_F(ScreenTest, WithoutDibSectionsAutomaticFallsBackToBottomUpDibs) {
  // With true, DIB sections cannot be opened: the explicit request fails, and the automatic one
  // falls back to bottom-up standard DIBs.
  screen_reset_system(true);
  EXPECT_EQ(VexilScreenOpen(window_.get(), VEXIL_SCREEN_DIBSECTION, kW, kH, 0, 0), nullptr);
  VexilScreen* s = VexilScreenOpen(window_.get(), VEXIL_SCREEN_AUTO, kW, kH, kW * 2, kH * 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, VEXIL_SCREEN_DIB);
  EXPECT_EQ(s->bottom_up, 1u);
  EXPECT_STREQ(VexilScreenName(s), "Standard Windows DIBs");
  const std::vector<uint8_t> palette = test_palette();
  VexilScreenSetPalette(s, palette.data(), VEXIL_PALETTE_LAYOUT_RGB);
  fill(s, 1);
  VexilScreenBlit(s, nullptr, kDestX, kDestY, 0, 0, kW, kH);
  // fill flips rows for bottom-up memory, so the same check_rect calls apply unchanged.
  fill(s, 2, 4, 5, 7, 3);
  VexilScreenBlit(s, nullptr, kDestX, kDestY, 4, 5, 7, 3);
  Capture cap = capture(window_.get(), 200, 160);
  EXPECT_EQ(check_rect(cap, s, 2, 4, 5, 7, 3, display_bits()), 0);
  EXPECT_EQ(check_rect(cap, s, 1, 0, 9, kW, kH - 9, display_bits()), 0);
  VexilScreenClose(s);
}

TEST_F(ScreenTest, TypesAndSizesThatCannotOpen) {
  // The cases are mode types that need DISPDIB, a width of 330 for the 320 type, zero, negative
  // and huge frame sizes, a negative output width and the unknown type 6.
  struct { uint32_t type; int w, h, ow, oh; } cases[] = {
      {VEXIL_SCREEN_320X240, 320, 180, 0, 0},  // no DISPDIB on this system
      {VEXIL_SCREEN_320X200, 320, 180, 0, 0},
      {VEXIL_SCREEN_320X200_DIRECT, 320, 200, 0, 0},
      {VEXIL_SCREEN_320X240, 330, 180, 0, 0},
      {VEXIL_SCREEN_DIB, 0, 10, 0, 0},
      {VEXIL_SCREEN_DIB, 10, -1, 0, 0},
      {VEXIL_SCREEN_DIB, 100000, 100000, 0, 0},
      {VEXIL_SCREEN_DIB, 10, 10, -5, 0},
      {6, 10, 10, 0, 0},
  };
  for (auto& c : cases) {
    VexilScreen* s = VexilScreenOpen(window_.get(), c.type, c.w, c.h, c.ow, c.oh);
    EXPECT_EQ(s, nullptr) << c.type << " " << c.w << "x" << c.h;
    // Also shows that closing a null screen is accepted.
    VexilScreenClose(s);
  }
  // Calls on a null screen and out-of-range display modes return 0 instead of failing.
  EXPECT_EQ(VexilScreenBlit(nullptr, nullptr, 0, 0, 0, 0, 1, 1), 0);
  VexilScreenSetPalette(nullptr, nullptr, 0);
  EXPECT_EQ(VexilSetDisplayMode(5), 0);
  EXPECT_EQ(VexilSetDisplayMode(-1), 0);
}

TEST_F(ScreenTest, RectanglesOutsideTheFrameAreClipped) {
  const int bits = display_bits();
  VexilScreen* s = VexilScreenOpen(window_.get(), VEXIL_SCREEN_DIBSECTION, kW, kH, 0, 0);
  ASSERT_NE(s, nullptr);
  const std::vector<uint8_t> palette = test_palette();
  VexilScreenSetPalette(s, palette.data(), VEXIL_PALETTE_LAYOUT_RGB);
  fill(s, 4);
  VexilScreenBlit(s, nullptr, kDestX, kDestY, 0, 0, kW, kH);
  // A rectangle far past every edge is clipped to the frame: it returns 0, and the frame shows
  // unchanged.
  EXPECT_EQ(VexilScreenBlit(s, nullptr, kDestX, kDestY, -10, -10, 1000, 1000), 0);
  Capture cap = capture(window_.get(), 200, 160);
  EXPECT_EQ(check_rect(cap, s, 4, 0, 0, kW, kH, bits), 0);
  VexilScreenClose(s);
}

// DDRAW.DLL (loaded where direct writes are prepared: displays of 256 to 65536 colours) and WING32.DLL
// are freed at the end of the program; a screen opened after that loads them again and writes directly
// as before. (Whether the system really unloads the library is its own business: some keep it.)
TEST_F(ScreenTest, AfterTheLibrariesAreFreedAScreenLoadsThemAgain) {
  VexilScreen* s = VexilScreenOpen(window_.get(), VEXIL_SCREEN_DIBSECTION, kW, kH, 0, 0);
  ASSERT_NE(s, nullptr);
  // Whether this display gets direct writes; the reopened screen must match it after the libraries
  // are freed.
  const bool direct = s->blitter != nullptr;
  VexilScreenClose(s);
  VexilScreenFreeLibraries();
  s = VexilScreenOpen(window_.get(), VEXIL_SCREEN_DIBSECTION, kW, kH, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->blitter != nullptr, direct);
  VexilScreenClose(s);
  VexilScreenFreeLibraries();
  // The note shows when direct writes were never available, so the reload was not really
  // exercised.
  if (!direct) std::printf("[  NOTE    ] no direct writes on this display (%d bits)\n", display_bits());
}
