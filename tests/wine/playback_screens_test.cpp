// VexilPly.exe on each window screen type, at 1x and stretched 2x with and without smoothing: a movie
// of solid colour blocks made by our encoder is read back from the screen and its colours checked. On a
// display of 16 bits per pixel (the depth-16 pass) the DIB-section cases write straight into the
// DirectDraw primary surface, and the summary must name the blitter mode that was watched.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/rawb.h"
#include "tools/winbox/msgbox_win32.h"
#include "wine/player_process.h"

namespace {

constexpr int kWidth = 64, kHeight = 48, kBlock = 16;
constexpr int kColumns = kWidth / kBlock, kRows = kHeight / kBlock, kBlocks = kColumns * kRows;
constexpr int kFrames = 4;
constexpr int kFirstIndex = 10;  // palette entries kFirstIndex .. kFirstIndex + kBlocks - 1 are the blocks

// A 6-bit level widened to 8 bits the way the player does: exact, so the screen shows this value.
uint8_t level8(int v6) { return static_cast<uint8_t>(4 * v6 + (v6 >> 4)); }

// The colour of block b: twelve distinct mixes of the levels 0, 21, 42 and 63.
COLORREF block_colour(int b) {
  static const int mixes[kBlocks][3] = {{63, 0, 0},  {0, 63, 0},   {0, 0, 63},   {63, 63, 0},
                                        {0, 63, 63}, {63, 0, 63},  {42, 21, 0},  {21, 42, 63},
                                        {42, 42, 42}, {21, 0, 42}, {63, 42, 21}, {0, 21, 21}};
  return RGB(level8(mixes[b][0]), level8(mixes[b][1]), level8(mixes[b][2]));
}

// The block shown at grid place p in frame f (0-based): the blocks turn by one place a frame, so that
// a frame that is not redrawn shows.
int block_at(int f, int p) { return (p + f) % kBlocks; }

// Writes the movie: kFrames frames of kWidth x kHeight at 10 frames a second.
bool make_block_movie(const std::string& rawb, const std::string& vxl, std::string* error) {
  uint8_t palette[768] = {};
  for (int b = 0; b < kBlocks; ++b) {
    const COLORREF c = block_colour(b);
    palette[3 * (kFirstIndex + b)] = GetRValue(c);
    palette[3 * (kFirstIndex + b) + 1] = GetGValue(c);
    palette[3 * (kFirstIndex + b) + 2] = GetBValue(c);
  }
  {
    RawbWriter writer;
    if (!writer.open(rawb, kWidth, kHeight, 10000) || !writer.put_palette(palette)) return false;
    std::vector<uint8_t> pixels(kWidth * kHeight);
    for (int f = 0; f < kFrames; ++f) {
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const int p = (y / kBlock) * kColumns + x / kBlock;
          pixels[y * kWidth + x] = static_cast<uint8_t>(kFirstIndex + block_at(f, p));
        }
      }
      if (!writer.put_frame(pixels.data())) return false;
    }
    if (!writer.finish()) return false;
  }
  EncodeOptions options;
  EncodeReport report;
  if (!EncodeMovie(rawb, vxl, options, &report, error)) return false;
  if (report.rounded_levels != 0) {
    *error = "palette levels were rounded";
    return false;
  }
  return true;
}

using wine_test::pump_for;

using wine_test::frame_of;
using wine_test::player_exe;

bool wait_client_size(HWND w, LONG cx, LONG cy, DWORD timeout_ms = 10000) {
  const DWORD start = GetTickCount();
  for (;;) {
    RECT r = {};
    GetClientRect(w, &r);
    if (r.right == cx && r.bottom == cy) return true;
    if (GetTickCount() - start >= timeout_ms) return false;
    pump_for(20);
  }
}

// The client area read back from the screen in one copy, as 0x00RRGGBB values, rows top to bottom.
std::vector<uint32_t> read_client(HWND w, int cx, int cy) {
  std::vector<uint32_t> out;
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = cx;
  info.bmiHeader.biHeight = -cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory && bitmap && bits) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, cx, cy, screen, origin.x, origin.y, SRCCOPY)) {
      GdiFlush();
      const uint32_t* p = static_cast<const uint32_t*>(bits);
      out.assign(p, p + static_cast<size_t>(cx) * cy);
      for (uint32_t& v : out) v &= 0xFFFFFFu;
    }
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return out;
}

std::string hex(uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb));
  return text;
}

int display_bits() {
  HDC dc = GetDC(nullptr);
  const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return bits;
}

// Colours compared at the display's precision: 16-bit displays keep 5-6-5 bits of each colour.
bool same_colour(uint32_t a, uint32_t b, int bits) {
  const uint32_t mask = bits == 16 ? 0xF8FCF8u : 0xFFFFFFu;
  return (a & mask) == (b & mask);
}

// Differences between frame f (0-based) and the client area at scale: every screen pixel against the
// source pixel it shows. With smoothing, the pixels showing a block's edge row or column may carry
// mixed colours and are left out; interlaced, every second output row is black. Empty when all match;
// else the count and the first few.
std::string mismatches(HWND w, int f, int scale, bool smooth, bool interlaced = false) {
  const int bits = display_bits();
  const int cx = kWidth * scale, cy = kHeight * scale;
  const std::vector<uint32_t> shown = read_client(w, cx, cy);
  if (shown.empty()) return "cannot read the screen";
  std::string first;
  int count = 0;
  for (int y = 0; y < cy; ++y) {
    for (int x = 0; x < cx; ++x) {
      const int sx = x / scale, sy = y / scale;
      if (smooth && (sx % kBlock == 0 || sx % kBlock == kBlock - 1 || sy % kBlock == 0 ||
                     sy % kBlock == kBlock - 1)) {
        continue;
      }
      const COLORREF c = block_colour(block_at(f, (sy / kBlock) * kColumns + sx / kBlock));
      uint32_t want = (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
      if (interlaced && y % 2 == 1) want = 0;
      const uint32_t got = shown[static_cast<size_t>(y) * cx + x];
      if (!same_colour(got, want, bits) && count++ < 8) {
        first += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + hex(got) + " not " + hex(want);
      }
    }
  }
  return count ? std::to_string(count) + " pixels differ:" + first : "";
}

// The display description at the end of the summary text.
std::string display_blitter(const std::string& summary) {
  const std::string key = "Display blitter: ";
  const size_t at = summary.find(key);
  return at == std::string::npos ? std::string() : summary.substr(at + key.size());
}

// Reads the frame the player shows after pausing it: its caption's number once it has stayed put.
long paused_frame(HWND w) {
  for (int tries = 0; tries < 20; ++tries) {
    pump_for(150);
    const long a = frame_of(w);
    pump_for(150);
    if (a > 0 && frame_of(w) == a) return a;
  }
  return -1;
}

TEST(PlaybackScreens, EachScreenTypeShowsTheBlocksAtTheirPlaces) {
  testkit::ScratchDir dir;
  std::string error;
  ASSERT_TRUE(make_block_movie(dir.path("blocks.rawb"), dir.path("blocks.vxl"), &error)) << error;
  const bool depth16 = display_bits() == 16;
  std::printf("[  NOTE    ] display of %d bits per pixel\n", display_bits());
  const struct {
    const char* args;
    int scale;
    bool smooth;
    bool interlace;
    const char* direct_mode;  // the blitter mode of direct writes on a 16-bit display, or null
  } cases[] = {
      {"/V3", 1, false, false, nullptr},               // DIB drawn with StretchDIBits
      {"/V4", 1, false, false, "16-bit 1x"},           // DIB section, direct writes where offered
      {"/V388", 1, false, false, nullptr},             // DIB section without DirectDraw
      {"/V3 /W-2 /H-2", 2, false, false, nullptr},     // stretched by the system
      {"/V4 /W-2 /H-2", 2, false, false, "16-bit 2x"},  // doubled by the blitter or direct writes
      {"/V388 /W-2 /H-2", 2, false, false, nullptr},   // doubled by the system
      {"/V260 /W-2 /H-2", 2, true, false, "16-bit 2x Smoothing"},    // DIB section with smoothing
      {"/V132 /W-2 /H-2", 2, false, true, "16-bit 2x Interlaced"},   // DIB section, interlaced
      {"/V259 /W-2 /H-2", 2, true, false, nullptr},    // DIB with smoothing (only direct writes smooth)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // /I100: the default window, topmost, so that nothing covers what is read back. /S: the summary
    // names the display path that was used.
    wine_test::PlayerProcess player(player_exe(), std::string("blocks /L /Q /S /I100 ") + c.args, dir.path(""));
    ASSERT_TRUE(player.started()) << "cannot start the player: error " << player.start_error();
    std::string box;
    HWND w = player.window(30000, &box);
    if (!w && !box.empty()) {
      std::printf("[  SKIPPED ] %s: the player reports \"%s\"\n", c.args, box.c_str());
      continue;
    }
    ASSERT_TRUE(w) << "no player window";
    EXPECT_TRUE(wait_client_size(w, kWidth * c.scale, kHeight * c.scale));
    // Pause on a frame, then read it back once the caption has stayed on it. Interlaced output is
    // checked both ways: which one applies is known from the summary (direct writes or not).
    std::vector<std::string> plain, interlaced;
    auto check = [&](long f) {
      const int frame = static_cast<int>((f - 1) % kFrames);
      plain.push_back(mismatches(w, frame, c.scale, c.smooth));
      if (c.interlace) interlaced.push_back(mismatches(w, frame, c.scale, c.smooth, true));
    };
    const DWORD start = GetTickCount();
    while (frame_of(w) < 2 && GetTickCount() - start < 10000) pump_for(10);
    PostMessageA(w, WM_CHAR, ' ', 1);
    const long f = paused_frame(w);
    ASSERT_GT(f, 0) << "the player did not pause on a frame";
    check(f);
    // Resumed, it goes on drawing the following frames.
    PostMessageA(w, WM_CHAR, ' ', 1);
    pump_for(250);
    PostMessageA(w, WM_CHAR, ' ', 1);
    const long g = paused_frame(w);
    if (g > 0 && g != f) check(g);
    PostMessageA(w, WM_CLOSE, 0, 0);
    pump_for(300);
    PostMessageA(w, WM_CLOSE, 0, 0);  // the built-in clip
    std::string caption, summary;
    EXPECT_TRUE(player.answer_box(&caption, &summary, 20000));
    EXPECT_TRUE(player.exited(10000));

    const std::string shown = display_blitter(summary);
    const bool direct = shown.find(" with accelerated blitting (") != std::string::npos;
    if (depth16 && c.direct_mode && !direct) {
      std::printf("[  SKIPPED ] %s: no direct writes into the primary surface here (display blitter \"%s\")\n",
                  c.args, shown.c_str());
    }
    if (direct) {
      // The mode watched, not the built-in clip's 1x.
      ASSERT_NE(c.direct_mode, nullptr) << shown;
      const std::string mode = std::string("DIBSection with accelerated blitting (") + c.direct_mode;
      EXPECT_TRUE(shown == mode + ")" || shown == mode + " using MMX)") << shown;
    } else {
      EXPECT_TRUE(shown == "DIBSection" || shown == "Standard Windows DIBs") << shown;
    }
    const std::vector<std::string>& results = c.interlace && direct ? interlaced : plain;
    for (size_t k = 0; k < results.size(); ++k) EXPECT_EQ(results[k], "") << (k ? "after resuming" : "");
  }
}

}  // namespace
