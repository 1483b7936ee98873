// VexilPly.exe playing movies made by our encoder: keys and window commands, the built-in clip, the
// caption, the progress bar, the host-window handshake, the summary box, error boxes and self-play.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/selfplay_build.h"
#include "tools/vexil/synth.h"
#include "tools/winbox/msgbox_win32.h"
#include "wine/player_process.h"

namespace {

// Makes a movie of our encoder in dir: an animation of w x h, frames long, at fps.
std::string make_movie(testkit::ScratchDir& dir, const std::string& name, uint32_t w, uint32_t h, uint32_t frames,
                       uint32_t fps) {
  const std::string rawb = dir.path(name + ".rawb"), vxl = dir.path(name + ".vxl");
  EXPECT_TRUE(synth_write_rawb(rawb, SYNTH_ANIMATION, w, h, frames, static_cast<int32_t>(100000 / fps), 7));
  EncodeOptions options;
  EncodeReport report;
  std::string error;
  EXPECT_TRUE(EncodeMovie(rawb, vxl, options, &report, &error)) << error;
  return vxl;
}

using wine_test::pump_for;

// A started player; a start that fails is a test failure.
class Player : public wine_test::PlayerProcess {
 public:
  Player(const std::string& exe, const std::string& args, const std::string& dir) : PlayerProcess(exe, args, dir) {
    EXPECT_TRUE(started()) << "cannot start " << exe << ": error " << start_error();
  }
};
using wine_test::caption_of;
using wine_test::frame_of;
using wine_test::player_exe;

SIZE client_size(HWND w) {
  RECT r = {};
  GetClientRect(w, &r);
  return SIZE{r.right, r.bottom};
}

// Waits until the client area has the given size.
bool wait_client_size(HWND w, LONG cx, LONG cy, DWORD timeout_ms = 10000) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeout_ms) {
    SIZE s = client_size(w);
    if (s.cx == cx && s.cy == cy) return true;
    pump_for(20);
  }
  return false;
}

// Waits until the caption shows a frame number other than `than`.
long wait_frame_change(HWND w, long than, DWORD timeout_ms = 5000) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeout_ms) {
    long f = frame_of(w);
    if (f > 0 && f != than) return f;
    pump_for(10);
  }
  return frame_of(w);
}

// Waits until the caption's frame number has stayed the same for steady_ms (at 20 frames per second a
// playing movie moves on within 50 ms); that frame, or -1 when it never settles.
long wait_frame_steady(HWND w, DWORD steady_ms, DWORD timeout_ms = 5000) {
  const DWORD start = GetTickCount();
  long f = frame_of(w);
  DWORD since = start;
  while (GetTickCount() - start < timeout_ms) {
    pump_for(10);
    const long now = frame_of(w);
    if (now != f) {
      f = now;
      since = GetTickCount();
    } else if (f > 0 && GetTickCount() - since >= steady_ms) {
      return f;
    }
  }
  return -1;
}

// Pixels of row y of the window's client area that are not black, read from the screen.
int lit_pixels(HWND w, int y) {
  POINT origin = {0, y};
  ClientToScreen(w, &origin);
  HDC screen = GetDC(nullptr);
  int n = 0;
  for (int x = 0; x < client_size(w).cx; ++x) {
    if (GetPixel(screen, origin.x + x, origin.y) != RGB(0, 0, 0)) ++n;
  }
  ReleaseDC(nullptr, screen);
  return n;
}

void post_char(HWND w, char c) { PostMessageA(w, WM_CHAR, static_cast<unsigned char>(c), 1); }

void post_alt_f4(HWND w) { PostMessageA(w, WM_SYSKEYDOWN, VK_F4, (1L << 29) | 1); }

class Playback : public ::testing::Test {
 protected:
  testkit::ScratchDir dir;
  std::string movie;       // 64 x 48, 40 frames at 20 per second
  std::string other;       // 96 x 72, 20 frames
  void SetUp() override {
    movie = make_movie(dir, "movie", 64, 48, 40, 20);
    other = make_movie(dir, "other", 96, 72, 20, 20);
  }
  std::string cwd() { return dir.path(""); }
};

// Quitting by Esc, the close box and Alt+F4 ends the list and starts the built-in clip; the second quit
// ends the program.
TEST_F(Playback, QuitStartsTheBuiltInClipAndQuitAgainEnds) {
  const struct {
    const char* name;
    void (*quit)(HWND);
  } cases[] = {
      {"Esc", [](HWND w) { post_char(w, 27); }},
      {"close box", [](HWND w) { PostMessageA(w, WM_CLOSE, 0, 0); }},
      {"Alt+F4", post_alt_f4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Player player(player_exe(), "movie /L /Q", cwd());
    HWND w = player.window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(wait_client_size(w, 64, 48));
    EXPECT_GT(wait_frame_change(w, -1), 0);
    c.quit(w);
    EXPECT_TRUE(wait_client_size(w, 208, 200)) << "the built-in clip did not start";
    EXPECT_FALSE(player.exited(500));
    EXPECT_GT(lit_pixels(w, 100), 150) << "the built-in clip shows nothing";
    c.quit(w);
    EXPECT_TRUE(player.exited(10000));
    EXPECT_EQ(player.exit_code(), 0u);
  }
}

TEST_F(Playback, SpacePausesEnterStepsSpaceResumes) {
  Player player(player_exe(), "movie /L /Q", cwd());
  HWND w = player.window();
  ASSERT_TRUE(w);
  long f = wait_frame_change(w, -1);
  ASSERT_GT(f, 0);
  PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));  // a click outside the built-in clip does nothing
  EXPECT_NE(wait_frame_change(w, frame_of(w), 2000), -1);
  EXPECT_EQ(client_size(w).cx, 64);
  post_char(w, ' ');
  const long paused = wait_frame_steady(w, 500);
  ASSERT_GT(paused, 0) << "pause did not stop the frames";
  post_char(w, '\r');
  EXPECT_EQ(wait_frame_change(w, paused, 3000), paused % 40 + 1) << "Enter did not step to the next frame";
  EXPECT_EQ(wait_frame_steady(w, 300), paused % 40 + 1) << "Enter did not step exactly one frame";
  post_char(w, ' ');
  EXPECT_NE(wait_frame_change(w, paused % 40 + 1, 3000), paused % 40 + 1) << "space did not resume";
  post_char(w, 27);
  post_char(w, 27);  // queued: quits the built-in clip too
  EXPECT_TRUE(player.exited(10000));
}

TEST_F(Playback, FullStopSkipsToTheNextFile) {
  Player player(player_exe(), "movie other /L9 /Q", cwd());
  HWND w = player.window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(wait_client_size(w, 64, 48));
  EXPECT_GT(wait_frame_change(w, -1), 0);
  post_char(w, '.');
  EXPECT_TRUE(wait_client_size(w, 96, 72)) << "the full stop did not skip to the second file";
  post_char(w, 27);
  EXPECT_TRUE(wait_client_size(w, 208, 200));
  post_char(w, 27);
  EXPECT_TRUE(player.exited(10000));
}

BOOL CALLBACK count_player_window(HWND w, LPARAM l) {
  auto* search = reinterpret_cast<std::pair<DWORD, int>*>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (pid == search->first && std::string(cls).rfind("ZLTDW", 0) == 0 && IsWindowVisible(w)) ++search->second;
  return TRUE;
}

// A WM_QUIT posted to the player's thread by someone else leaves the player window in use: the next
// file comes to the same window, not to a second one.
TEST_F(Playback, AQuitPostedToThePlayerThreadKeepsItsWindow) {
  Player player(player_exe(), "movie other /Q", cwd());
  HWND w = player.window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(wait_client_size(w, 64, 48));
  EXPECT_GT(wait_frame_change(w, -1), 0);
  ASSERT_TRUE(PostThreadMessageA(GetWindowThreadProcessId(w, nullptr), WM_QUIT, 0, 0));
  pump_for(200);
  post_char(w, '.');
  EXPECT_TRUE(wait_client_size(w, 96, 72)) << "the second file did not come to the same window";
  std::pair<DWORD, int> search(player.pid(), 0);
  EnumWindows(count_player_window, reinterpret_cast<LPARAM>(&search));
  EXPECT_EQ(search.second, 1);
  post_char(w, 27);
  post_char(w, 27);
  EXPECT_TRUE(player.exited(10000));
}

// /U7 disables pause, skip and quit; the file plays to its end, and quit works again in the clip.
TEST_F(Playback, ControlMaskDisablesKeysUntilTheBuiltInClip) {
  Player player(player_exe(), "movie other /U7 /Q", cwd());
  HWND w = player.window();
  ASSERT_TRUE(w);
  long f = wait_frame_change(w, -1);
  ASSERT_GT(f, 0);
  post_char(w, ' ');
  post_char(w, '.');
  post_char(w, 27);
  PostMessageA(w, WM_CLOSE, 0, 0);
  pump_for(400);
  EXPECT_EQ(client_size(w).cx, 64) << "skip or quit was not disabled";
  const long a = frame_of(w);
  EXPECT_NE(wait_frame_change(w, a, 2000), a) << "pause was not disabled";
  EXPECT_TRUE(wait_client_size(w, 96, 72, 10000));   // the list plays on
  EXPECT_TRUE(wait_client_size(w, 208, 200, 10000));  // then the clip
  post_char(w, 27);
  EXPECT_TRUE(player.exited(10000));
}

TEST_F(Playback, CaptionShowsFrameOneAfterTheFirstFrame) {
  std::string one = make_movie(dir, "one", 32, 32, 1, 10);
  Player player(player_exe(), "one /L /Q", cwd());
  HWND w = player.window();
  ASSERT_TRUE(w);
  wait_frame_change(w, -1);
  EXPECT_EQ(caption_of(w), "VexilPlay - Frame: 1");
  post_char(w, 27);
  post_char(w, 27);
  EXPECT_TRUE(player.exited(10000));
}

TEST_F(Playback, WindowIsCentredWithItsClientOnAMultipleOfEight) {
  Player player(player_exe(), "movie /L", cwd());
  HWND w = player.window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(wait_client_size(w, 64, 48));
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(origin.x % 8, 0);
  EXPECT_LE(std::abs(origin.x - (GetSystemMetrics(SM_CXSCREEN) - 64) / 2), 4);
  EXPECT_EQ(origin.y, (GetSystemMetrics(SM_CYSCREEN) - 48) / 2);
}

// /I picks the window's look; the class name carries the instance handle's low 16 bits (always 0 for
// a module, which the system places on a 64 KB boundary).
TEST_F(Playback, WindowStylesAndClassName) {
  const struct {
    const char* args;
    bool caption, border, dialog_frame, topmost;
  } cases[] = {
      {"", true, true, true, false},
      {"/I1", true, true, false, false},
      {"/I2", false, true, false, false},
      {"/I3", false, false, true, false},
      {"/I104", false, false, false, true},
      {"/I1101", true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Player player(player_exe(), std::string("movie /L ") + c.args, cwd());
    HWND w = player.window();
    ASSERT_TRUE(w);
    const LONG style = GetWindowLongA(w, GWL_STYLE), ex = GetWindowLongA(w, GWL_EXSTYLE);
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, c.caption);
    EXPECT_EQ((style & WS_BORDER) != 0, c.border);
    EXPECT_EQ((ex & WS_EX_DLGMODALFRAME) != 0, c.dialog_frame);
    EXPECT_EQ((ex & WS_EX_TOPMOST) != 0, c.topmost);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    EXPECT_STREQ(cls, "ZLTDWAAAA");
    EXPECT_TRUE(wait_client_size(w, 64, 48));
  }
}

// Without /J the picture stops while another window has the focus; with /J it goes on.
TEST_F(Playback, FocusLossPausesUnlessIgnored) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VexilTestFocus";
  RegisterClassA(&wc);
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "/J" : "no /J");
    Player player(player_exe(), std::string("movie /L /Q") + (ignore ? " /J" : ""), cwd());
    HWND w = player.window();
    ASSERT_TRUE(w);
    ASSERT_GT(wait_frame_change(w, -1), 0);
    HWND other = CreateWindowA("VexilTestFocus", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                               nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(other);
    SetForegroundWindow(other);
    SetFocus(other);
    if (ignore) {
      pump_for(400);
      const long a = frame_of(w);
      EXPECT_NE(wait_frame_change(w, a, 2000), a) << "the picture stopped with /J";
    } else {
      EXPECT_GT(wait_frame_steady(w, 500), 0) << "the picture went on without the focus";
    }
    DestroyWindow(other);
  }
}

// A smaller second file reuses the screen: cleared without /C, the old picture kept around it with /C.
TEST_F(Playback, SecondFileReusesTheScreenClearedUnlessKept) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "/C" : "no /C");
    Player player(player_exe(), std::string("other movie /Q") + (keep ? " /C" : ""), cwd());
    HWND w = player.window();
    ASSERT_TRUE(w);
    const DWORD start = GetTickCount();
    while (frame_of(w) < 15 && GetTickCount() - start < 10000) pump_for(5);
    while (frame_of(w) >= 15 && GetTickCount() - start < 10000) pump_for(5);  // the second file starts
    pump_for(200);
    EXPECT_EQ(client_size(w).cx, 96);  // the 96 x 72 screen is reused for the 64 x 48 file
    // A row above the centred 64 x 48 picture: one colour (index 0) when cleared, the old picture if kept.
    POINT origin = {0, 4};
    ClientToScreen(w, &origin);
    HDC screen = GetDC(nullptr);
    const COLORREF first = GetPixel(screen, origin.x, origin.y);
    int differing = 0;
    for (int x = 1; x < 96; ++x) differing += GetPixel(screen, origin.x + x, origin.y) != first;
    ReleaseDC(nullptr, screen);
    if (keep) {
      EXPECT_GT(differing, 10);
    } else {
      EXPECT_EQ(differing, 0);
    }
    post_char(w, 27);
    post_char(w, 27);
    EXPECT_TRUE(player.exited(10000));
  }
}

// /O: a 160 x 1 window with a bar of colour 9 (a static colour) whose length follows the frame number.
TEST_F(Playback, SoundOnlyShowsAProgressBar) {
  Player player(player_exe(), "movie /O /L", cwd());
  HWND w = player.window();
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_client_size(w, 160, 1));
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  auto bar = [&](bool* prefix) {
    HDC screen = GetDC(nullptr);
    int n = 0;
    *prefix = true;
    bool ended = false;
    for (int x = 0; x < 160; ++x) {
      COLORREF c = GetPixel(screen, origin.x + x, origin.y);
      bool on = c == RGB(166, 202, 240);
      bool off = c == RGB(0, 0, 0);
      if (!on && !off) *prefix = false;
      if (on && ended) *prefix = false;
      if (on) ++n;
      else ended = true;
    }
    ReleaseDC(nullptr, screen);
    return n;
  };
  // Readings are taken until the bar has been drawn and then until it has moved: a loaded
  // machine may take a while over the first paint.
  int first = -1, moved = -1;
  const DWORD start = GetTickCount();
  while (moved < 0 && GetTickCount() - start < 15000) {
    pump_for(50);
    bool prefix = false;
    const int n = bar(&prefix);
    if (!prefix || n < 1) continue;
    if (first < 0) first = n;
    else if (n != first) moved = n;
  }
  EXPECT_GE(first, 1) << "no bar of colour 9 was drawn from the left";
  EXPECT_GE(moved, 1) << "the bar did not move";
}

// A host window of the test: answers the player's query and records the version report.
struct Host {
  LRESULT reply = 0;
  int queries = 0;
  int reports = 0;
  ULONG_PTR report_id = 0;
  DWORD report_bytes = 0;
  std::string report_text;
  static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    Host* h = reinterpret_cast<Host*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (h && m == 10019) {
      ++h->queries;
      return h->reply;
    }
    if (h && m == WM_COPYDATA) {
      auto* copy = reinterpret_cast<COPYDATASTRUCT*>(lp);
      ++h->reports;
      h->report_id = copy->dwData;
      h->report_bytes = copy->cbData;
      h->report_text = std::string(static_cast<const char*>(copy->lpData));
      return 1;
    }
    return DefWindowProcA(w, m, wp, lp);
  }
};

TEST_F(Playback, HostWindowHandshake) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Host::proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VexilTestHost";
  RegisterClassA(&wc);
  const std::string version = "VexilPlay - V4.2b  Copyright (c) 2026 The Vexilor developers";
  const struct {
    LRESULT reply;
    int reports;
  } cases[] = {{0, 1}, {8995, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Host host;
    host.reply = c.reply;
    HWND w = CreateWindowA("VexilTestHost", "Vexilor for Windows - test host", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                           nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(w);
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&host));
    {
      Player player(player_exe(), "/#" + std::to_string(reinterpret_cast<intptr_t>(w)) + " movie /L", cwd());
      HWND pw = player.window();
      ASSERT_TRUE(pw);
      EXPECT_EQ(host.queries, 1);
      EXPECT_EQ(GetWindow(pw, GW_OWNER) == w, c.reply != 8995);
      post_char(pw, 27);
      post_char(pw, 27);
      EXPECT_TRUE(player.exited(10000));
    }
    pump_for(100);
    EXPECT_EQ(host.reports, c.reports);
    if (c.reports) {
      EXPECT_EQ(host.report_id, 4660u);
      EXPECT_EQ(host.report_text, version);
      EXPECT_EQ(host.report_bytes, version.size() + 16);
    }
    DestroyWindow(w);
  }
}

// /S: after the built-in clip, the summary of the last file with the fixed wording around its figures.
TEST_F(Playback, SummaryBoxAfterTheLastFile) {
  Player player(player_exe(), "other movie /S", cwd());
  std::string caption, text;
  ASSERT_TRUE(player.answer_box(&caption, &text, 30000));
  EXPECT_EQ(caption, "Vexilor Summary");
  const char* const pieces[] = {
      " Frame rate: 20.0\r\n  Frame rate obtained: ", "\r\n  Total frames played: 40\r\n  Skipped frames: ",
      "\r\n  Sound skips: ", "\r\n  Total playback time: ", " second", "\r\n  Total open time: ",
      "\r\n\r\n  Average frame size: ", "\r\n  Highest one second data rate: ",
      "\r\n  Highest one second data rate start frame: ", "\r\n  Speed of playback device: ",
      "\r\n  Memory used for playback: ", "\r\n  Total extra buffering memory: ",
      "\r\n  Highest extra buffering memory used: ", "\r\n\n  Percentage spent decompressing video: ",
      "\r\n  Percentage spent decompressing audio: ", "\r\n  Percentage spent blitting: ",
      "\r\n  Percentage spent reading: ", "\r\n  Percentage spent background reading: ",
      " (when idle)\r\n\n  Slowest frame: ", "  Frame rate: ", "\r\n  Second slowest frame: ", "  Frame rate: ",
      "\r\n\r\n  Screen colors: 16777216\r\n  Display blitter: ",
  };
  EXPECT_EQ(text.rfind(pieces[0], 0), 0u) << text;
  size_t at = 0;
  for (const char* piece : pieces) {
    size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << piece << "\n" << text;
    at = found + std::strlen(piece);
  }
  EXPECT_LT(at, text.size()) << "no screen description";
  EXPECT_TRUE(player.exited(10000));
}

TEST_F(Playback, GraphicsBufferErrorDropsTheList) {
  Player player(player_exe(), "movie other /V1", cwd());  // no full-screen modes under this system
  std::string caption, text;
  ASSERT_TRUE(player.answer_box(&caption, &text));
  EXPECT_EQ(caption, "VexilPlay");
  EXPECT_EQ(text, " Error opening graphics buffer.");
  // The rest of the list is dropped; the built-in clip (a file did open) asks for the same screen type
  // and fails the same way, once.
  int more = 0;
  while (player.answer_box(&caption, &text, 3000)) {
    ++more;
    EXPECT_EQ(text, " Error opening graphics buffer.");
  }
  EXPECT_EQ(more, 1);
  EXPECT_TRUE(player.exited(10000));
}

TEST_F(Playback, SelfPlayingCopyPlaysItsOwnClip) {
  const std::vector<uint8_t> image = testkit::read_file(player_exe());
  const std::vector<uint8_t> clip = testkit::read_file(other);
  ASSERT_FALSE(image.empty());
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(selfplay_build_image(image, clip, "/L", "/Q", &out, &error)) << error;
  const std::string exe = dir.path("selfplay.exe");
  ASSERT_TRUE(testkit::write_file(exe, out));
  Player player(exe, "", cwd());
  HWND w = player.window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(wait_client_size(w, 96, 72));
  EXPECT_GT(wait_frame_change(w, -1), 0) << "the default switch /Q from string 1 was not used";
  post_char(w, 27);
  post_char(w, 27);
  EXPECT_TRUE(player.exited(10000));
}

}  // namespace

namespace {

// Writes a 1 kHz tone, 16-bit mono at 22050 Hz, seconds long, as a WAV file.
bool write_tone_wav(const std::string& path, uint32_t seconds) {
  const uint32_t rate = 22050, samples = rate * seconds, data_bytes = samples * 2;
  std::vector<uint8_t> out;
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  put32(36 + data_bytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  tag("data");
  put32(data_bytes);
  for (uint32_t i = 0; i < samples; ++i) {
    // A triangle of period 22.05 samples: close enough to 1 kHz, no floating point needed.
    const int32_t phase = static_cast<int32_t>((i * 1000u * 4u / rate) % 4u);
    const int32_t frac = static_cast<int32_t>((i * 1000u * 4u) % rate) * 8000 / static_cast<int32_t>(rate);
    const int32_t level = phase == 0 ? frac : phase == 1 ? 8000 - frac : phase == 2 ? -frac : frac - 8000;
    put16(static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(level))));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// A movie with a sound track plays to its end with sound on, through waveOut and through DirectSound
// (/Z), and the summary counts every frame.
TEST_F(Playback, MovieWithSoundTrackPlaysToTheEnd) {
  const std::string wav = dir.path("tone.wav"), rawb = dir.path("tone.rawb"), vxl = dir.path("tone.vxl");
  ASSERT_TRUE(write_tone_wav(wav, 2));
  ASSERT_TRUE(synth_write_rawb(rawb, SYNTH_ANIMATION, 64, 48, 40, 100000 / 20, 7));
  EncodeOptions options;
  options.sound.push_back(wav);
  EncodeReport report;
  std::string error;
  ASSERT_TRUE(EncodeMovie(rawb, vxl, options, &report, &error)) << error;
  ASSERT_EQ(report.sound_tracks, 1u);
  for (const char* extra : {"", " /Z"}) {
    SCOPED_TRACE(extra);
    Player player(player_exe(), std::string("tone /S") + extra, cwd());
    std::string caption, text;
    ASSERT_TRUE(player.answer_box(&caption, &text, 30000));
    EXPECT_EQ(caption, "Vexilor Summary");
    EXPECT_NE(text.find("\r\n  Total frames played: 40\r\n"), std::string::npos) << text;
    EXPECT_TRUE(player.exited(10000));
    EXPECT_EQ(player.exit_code(), 0u);
  }
}
