// The SDL parts of vexil play without a display or a sound server: the window screen on SDL's dummy
// video driver (the window surface is plain memory there) and the sound driver on SDL's disk audio
// driver (which writes what it plays to a file, in real time).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/sdl/screen_sdl.h"
#include "display/sdl/sound_sdl.h"
#include "display/timer.h"
#include "platform/platform.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"
#include "support/testkit.h"

namespace {

constexpr int kWidth = 12, kHeight = 8;

class SdlScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // A palette whose entries all differ: index i is (i, 255 - i, i ^ 0x5A).
    for (int i = 0; i < 256; ++i) {
      palette_[3 * i] = static_cast<uint8_t>(i);
      palette_[3 * i + 1] = static_cast<uint8_t>(255 - i);
      palette_[3 * i + 2] = static_cast<uint8_t>(i ^ 0x5A);
    }
  }
  void TearDown() override { SDL_Quit(); }

  // Fills the frame memory with index (x + 3y + seed) mod 256 inside the rectangle.
  static void paint(VexilSdlScreen* s, int x0, int y0, int w, int h, int seed) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) s->frame_memory[y * s->pitch + x] = static_cast<uint8_t>(x + 3 * y + seed);
  }
  // The window surface's pixel at (x, y) as red, green, blue.
  static void window_pixel(VexilSdlScreen* s, int x, int y, uint8_t rgb[3]) {
    SDL_Surface* win = SDL_GetWindowSurface(static_cast<SDL_Window*>(s->window));
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(win->pixels) + y * win->pitch + x * win->format->BytesPerPixel,
                win->format->BytesPerPixel);
    SDL_GetRGB(v, win->format, &rgb[0], &rgb[1], &rgb[2]);
  }
  // Differences between the window and what index idx(x, y) of the frame memory should show there.
  std::string mismatches(VexilSdlScreen* s, bool interlace) {
    const int k = (s->flags & VEXIL_SDL_SCALE2) ? 2 : 1;
    std::string out;
    for (int y = 0; y < s->out_height; ++y) {
      for (int x = 0; x < s->out_width; ++x) {
        uint8_t got[3];
        window_pixel(s, x + s->origin_x, y + s->origin_y, got);
        const uint8_t index = s->frame_memory[(y / k) * s->pitch + x / k];
        const uint8_t black[3] = {0, 0, 0};
        const uint8_t* want = interlace && (y & 1) ? black : &palette_[3 * index];
        if (std::memcmp(got, want, 3) != 0 && out.size() < 200)
          out += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    }
    return out;
  }
  uint8_t palette_[768];
};

}  // namespace

TEST_F(SdlScreen, ChangedRectanglesReachTheWindowAtEachScale) {
  const struct {
    uint32_t flags;
    int out_w, out_h;
    const char* blitter;
  } cases[] = {
      {0, kWidth, kHeight, "8-bit 1x"},
      {VEXIL_SDL_SCALE2, 2 * kWidth, 2 * kHeight, "8-bit 2x"},
      {VEXIL_SDL_SCALE2 | VEXIL_SDL_INTERLACE, 2 * kWidth, 2 * kHeight, "8-bit 2x Interlaced"},
      {VEXIL_SDL_INTERLACE, kWidth, kHeight, "8-bit 1x"},  // interlacing is a 2x mode only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blitter);
    VexilSdlScreen* s = VexilSdlScreenOpen(kWidth, kHeight, c.flags, VEXIL_SDL_CENTRED, VEXIL_SDL_CENTRED, "t");
    ASSERT_NE(s, nullptr) << VexilSdlScreenError();
    EXPECT_EQ(s->out_width, c.out_w);
    EXPECT_EQ(s->out_height, c.out_h);
    EXPECT_GE(s->pitch, kWidth);
    EXPECT_EQ(s->pitch % 8, 0);
    EXPECT_NE(VexilSdlScreenDescription(s).find(c.blitter), std::string::npos) << VexilSdlScreenDescription(s);
    const bool interlace = (s->flags & VEXIL_SDL_INTERLACE) != 0;
    VexilSdlScreenSetPalette(s, palette_);
    paint(s, 0, 0, kWidth, kHeight, 0);
    VexilSdlScreenCopy(s, 0, 0, kWidth, kHeight);
    ASSERT_TRUE(VexilSdlScreenPresent(s));
    EXPECT_EQ(mismatches(s, interlace), "");
    // A changed rectangle: only it is copied; the frame memory outside it changes too but must not show.
    paint(s, 0, 0, kWidth, kHeight, 100);
    VexilSdlScreenCopy(s, 3, 2, 5, 4);
    ASSERT_TRUE(VexilSdlScreenPresent(s));
    uint8_t rgb[3];
    const int k = (c.flags & VEXIL_SDL_SCALE2) ? 2 : 1;
    window_pixel(s, s->origin_x + 4 * k, s->origin_y + 3 * k, rgb);  // inside
    EXPECT_EQ(rgb[0], static_cast<uint8_t>(4 + 9 + 100));
    window_pixel(s, s->origin_x, s->origin_y, rgb);  // outside: the old picture
    EXPECT_EQ(rgb[0], 0);
    // A palette change redraws everything, so the window then matches the whole frame memory.
    palette_[0] ^= 0xFF;
    VexilSdlScreenCopy(s, 0, 0, kWidth, kHeight);
    VexilSdlScreenSetPalette(s, palette_);
    ASSERT_TRUE(VexilSdlScreenPresent(s));
    EXPECT_EQ(mismatches(s, interlace), "");
    palette_[0] ^= 0xFF;
    VexilSdlScreenClose(s);
  }
}

TEST_F(SdlScreen, SmoothingKeepsEachPixelAtTheLowerRightOfItsSquare) {
  VexilSdlScreen* s = VexilSdlScreenOpen(kWidth, kHeight, VEXIL_SDL_SCALE2 | VEXIL_SDL_SMOOTH, 0, 0, "t");
  ASSERT_NE(s, nullptr) << VexilSdlScreenError();
  VexilSdlScreenSetPalette(s, palette_);
  paint(s, 0, 0, kWidth, kHeight, 7);
  VexilSdlScreenCopy(s, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(VexilSdlScreenPresent(s));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t rgb[3];
      window_pixel(s, 2 * x + 1, 2 * y + 1, rgb);
      EXPECT_EQ(0, std::memcmp(rgb, &palette_[3 * s->frame_memory[y * s->pitch + x]], 3)) << x << "," << y;
    }
  }
  VexilSdlScreenClose(s);
}

TEST_F(SdlScreen, ClippedCopiesStayInsideAndHugePicturesAreRefused) {
  VexilSdlScreen* s = VexilSdlScreenOpen(kWidth, kHeight, 0, 0, 0, "t");
  ASSERT_NE(s, nullptr);
  VexilSdlScreenSetPalette(s, palette_);
  paint(s, 0, 0, kWidth, kHeight, 1);
  VexilSdlScreenCopy(s, -5, -5, 100, 100);
  VexilSdlScreenCopy(s, kWidth, 0, 4, 4);
  VexilSdlScreenCopy(s, 0, 0, 0, 0);
  ASSERT_EQ(s->pending.size(), 1u);
  EXPECT_EQ(s->pending[0].w, kWidth);
  EXPECT_EQ(s->pending[0].h, kHeight);
  ASSERT_TRUE(VexilSdlScreenPresent(s));
  EXPECT_EQ(mismatches(s, false), "");
  VexilSdlScreenClose(s);
  EXPECT_EQ(VexilSdlScreenOpen(16384, 4, VEXIL_SDL_SCALE2, 0, 0, "t"), nullptr);
  EXPECT_EQ(VexilSdlScreenOpen(0, 4, 0, 0, 0, "t"), nullptr);
  VexilSdlScreenClose(nullptr);
}

// The sound driver through SDL's disk audio driver: the track's bytes come out in order, after the
// silence played before they were queued, and the played position moves on in real time.
TEST(SdlSound, ATrackPlaysItsRingThroughTheDevice) {
  testkit::ScratchDir dir;
  const std::string out = dir.path("out.raw");
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "disk");
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  const VexilSoundDriver saved = vexil_sound_driver;
  vexil_sound_driver = VexilSoundDriver{};
  ASSERT_EQ(VexilSelectSdlSound(), 1);

  std::vector<uint8_t> ring(16384, 0x80);
  VexilTrack t;
  std::memset(&t, 0, sizeof t);
  t.ring_base = ring.data();
  t.ring_end = ring.data() + ring.size();
  t.play_pos = t.write_pos = t.ring_base;
  t.play_rate = 8000;
  t.bytes_per_second = 8000;
  t.pcm_size = static_cast<uint32_t>(ring.size());
  ASSERT_EQ(vexil_sound_driver.open(&t, 0), 1);
  // 2400 bytes (300 ms) of a pattern without the silence byte.
  std::vector<uint8_t> pattern(2400);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(1 + i % 120);
  std::memcpy(t.write_pos, pattern.data(), pattern.size());
  t.write_pos += pattern.size();
  vexil_track_queue_add(&t, static_cast<uint32_t>(pattern.size()));
  const uint32_t start = ZLTTimerRead();
  while (vexil_track_queued(&t) > 0 && ZLTTimerRead() - start < 3000) plat_sleep(10);
  EXPECT_EQ(vexil_track_queued(&t), 0u) << "the device took nothing";
  plat_sleep(400);
  const uint32_t played = vexil_sound_driver.played(&t);
  EXPECT_EQ(played, pattern.size());
  EXPECT_EQ(t.restart, 1u);  // the ring ran dry after the pattern
  vexil_sound_driver.close(&t);
  VexilSdlSoundQuit();
  vexil_sound_driver = saved;

  std::vector<uint8_t> written;
  if (FILE* f = std::fopen(out.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) written.insert(written.end(), buffer, buffer + n);
    std::fclose(f);
  }
  size_t first = 0;
  while (first < written.size() && written[first] == 0x80) ++first;
  ASSERT_LE(first + pattern.size(), written.size());
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), written.begin() + static_cast<long>(first)));
  for (size_t i = first + pattern.size(); i < written.size(); ++i) ASSERT_EQ(written[i], 0x80) << i;
}
