// A small Windows program for the sound tests of the player: makes the movies, plays one in VexilPly
// with the frame number in the caption and reports when frame 0 and a later frame appeared.
//
// Usage: sync_watch make DIR      writes DIR\sync.vxl: 60 frames at 20 per second whose sound is a
//                                 short beep on frame 0 and a 1 kHz tone from frame 30 on; and
//                                 DIR\tracks.vxl: 40 frames at 20 per second with a 1 kHz tone on
//                                 track 0 and a 2 kHz tone on track 1
//        sync_watch play PLAYER DIR MOVIE FRAME [SWITCHES]
//                                 plays DIR\MOVIE and prints "frames 0 and FRAME shown T ms apart in a
//                                 W x H window" (the client area)
// Exit codes: 0 done, 1 bad arguments, 2 a movie could not be made, 3 the player did not start or its
// window did not show both frames, 4 the player did not end.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wine/player_process.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/synth.h"
#include "tools/vexil/wav.h"

namespace {

constexpr uint32_t kFps = 20;
constexpr uint32_t kRate = 22050;
const double kPi = 3.14159265358979323846;

// 16-bit mono sound at kRate of the given length: sample(i) gives each sample, from -1 to 1.
template <typename Sample>
WavSound mono_sound(uint32_t samples, Sample sample) {
  WavSound s;
  s.rate = kRate;
  s.channels = 1;
  s.bits = 16;
  for (uint32_t i = 0; i < samples; ++i) {
    const int16_t x = static_cast<int16_t>(std::lround(16000 * sample(i)));
    s.pcm.push_back(static_cast<uint8_t>(x & 0xFF));
    s.pcm.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
  }
  return s;
}

double sine(double hertz, uint32_t i) { return std::sin(2 * kPi * hertz * i / kRate); }

// Writes DIR\NAME.vxl: `frames` frames at kFps with the given sound tracks.
bool make_movie(const std::string& dir, const std::string& name, uint32_t frames, const std::vector<WavSound>& tracks) {
  const std::string raw = dir + "\\" + name + ".rawb", vxl = dir + "\\" + name + ".vxl";
  std::string error;
  EncodeOptions options;
  for (size_t k = 0; k < tracks.size(); ++k) {
    options.sound.push_back(dir + "\\" + name + std::to_string(k) + ".wav");
    if (!WavWrite(options.sound.back(), tracks[k], &error)) break;
  }
  if (error.empty() && !synth_write_rawb(raw, SYNTH_ANIMATION, 64, 48, frames, static_cast<int32_t>(100000 / kFps), 3))
    error = "cannot write " + raw;
  if (error.empty()) EncodeMovie(raw, vxl, options, nullptr, &error);
  if (!error.empty()) fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
  return error.empty();
}

int make(const std::string& dir) {
  // A 2 kHz beep for the first 100 ms, silence, then 1 kHz from frame 30 to the end.
  const uint32_t tone_start = kRate * 30 / kFps;
  const WavSound sync = mono_sound(kRate * 3, [&](uint32_t i) {
    return i < kRate / 10 ? sine(2000, i) : i >= tone_start ? sine(1000, i - tone_start) : 0.0;
  });
  const WavSound low = mono_sound(kRate * 2, [](uint32_t i) { return sine(1000, i); });
  const WavSound high = mono_sound(kRate * 2, [](uint32_t i) { return sine(2000, i); });
  return make_movie(dir, "sync", 60, {sync}) && make_movie(dir, "tracks", 40, {low, high}) ? 0 : 2;
}

double now_ms() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int play(const std::string& player, const std::string& dir, const std::string& movie, uint32_t frame,
         const std::string& switches) {
  wine_test::PlayerProcess process(player, movie + " /Q " + switches, dir);
  if (!process.started()) {
    fprintf(stderr, "cannot start %s: error %lu\n", player.c_str(), process.start_error());
    return 3;
  }
  const std::string first = "VexilPlay - Frame: 1";
  const std::string later = "VexilPlay - Frame: " + std::to_string(frame + 1);
  double first_at = -1, later_at = -1;
  RECT client = {};
  HWND window = nullptr;
  const double give_up = now_ms() + 30000;
  // Poll the caption every millisecond until both frames were seen or the player ends.
  while (later_at < 0 && now_ms() < give_up && !process.exited(0)) {
    if (!window) {
      wine_test::WindowSearch search = {process.pid(), nullptr};
      EnumWindows(wine_test::find_player_window, reinterpret_cast<LPARAM>(&search));
      window = search.found;
    }
    if (window) {
      char caption[64] = {};
      GetWindowTextA(window, caption, sizeof caption);
      const double t = now_ms();
      if (first_at < 0 && first == caption) first_at = t;
      if (first_at >= 0 && later == caption) later_at = t;
      if (first_at >= 0) GetClientRect(window, &client);
    }
    Sleep(1);
  }
  int result = 0;
  if (first_at < 0 || later_at < 0) {
    fprintf(stderr, "the caption never showed %s\n", first_at < 0 ? first.c_str() : later.c_str());
    result = 3;
  } else {
    printf("frames 0 and %u shown %.1f ms apart in a %ld x %ld window\n", frame, later_at - first_at,
           static_cast<long>(client.right), static_cast<long>(client.bottom));
  }
  if (!process.exited(30000) && result == 0) result = 4;  // the destructor kills it
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "make")) return make(argv[2]);
  if ((argc == 6 || argc == 7) && !strcmp(argv[1], "play"))
    return play(argv[2], argv[3], argv[4], static_cast<uint32_t>(strtoul(argv[5], nullptr, 10)), argc == 7 ? argv[6] : "");
  fprintf(stderr, "usage: sync_watch make DIR | sync_watch play PLAYER DIR MOVIE FRAME [SWITCHES]\n");
  return 1;
}
