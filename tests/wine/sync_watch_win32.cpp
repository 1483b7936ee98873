// A small Windows program for the picture-and-sound sync test: makes a movie whose sound is a short
// beep on frame 0 and a 1 kHz tone from a known frame on, then plays it in VexilPly with the frame
// number in the caption and reports when each of the two frames appeared.
//
// Usage: sync_watch make DIR            writes DIR\sync.vxl
//        sync_watch play PLAYER DIR [SWITCHES]
//                                       plays DIR\sync.vxl and prints "frames 0 and N shown T ms apart"
// Exit codes: 0 done, 1 bad arguments, 2 the movie could not be made, 3 the player did not start or
// its window did not show both frames, 4 the player did not end.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wine/player_window.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/synth.h"
#include "tools/vexil/wav.h"

namespace {

constexpr uint32_t kFps = 20;
constexpr uint32_t kFrames = 60;
constexpr uint32_t kToneFrame = 30;  // the tone starts with this frame
constexpr uint32_t kRate = 22050;

// 16-bit mono: a 2 kHz beep for the first 100 ms, silence, then 1 kHz from kToneFrame to the end.
WavSound sync_sound() {
  WavSound s;
  s.rate = kRate;
  s.channels = 1;
  s.bits = 16;
  const uint32_t total = kRate * kFrames / kFps;
  const uint32_t tone_start = kRate * kToneFrame / kFps;
  const double pi = 3.14159265358979323846;
  for (uint32_t i = 0; i < total; ++i) {
    double v = 0;
    if (i < kRate / 10) v = std::sin(2 * pi * 2000 * i / kRate);
    if (i >= tone_start) v = std::sin(2 * pi * 1000 * (i - tone_start) / kRate);
    const int16_t x = static_cast<int16_t>(std::lround(16000 * v));
    s.pcm.push_back(static_cast<uint8_t>(x & 0xFF));
    s.pcm.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
  }
  return s;
}

int make(const std::string& dir) {
  const std::string wav = dir + "\\sync.wav", raw = dir + "\\sync.rawb", vxl = dir + "\\sync.vxl";
  std::string error;
  if (!WavWrite(wav, sync_sound(), &error) ||
      !synth_write_rawb(raw, SYNTH_ANIMATION, 64, 48, kFrames, static_cast<int32_t>(100000 / kFps), 3)) {
    fprintf(stderr, "cannot write the inputs: %s\n", error.c_str());
    return 2;
  }
  EncodeOptions options;
  options.sound.push_back(wav);
  if (!EncodeMovie(raw, vxl, options, nullptr, &error)) {
    fprintf(stderr, "cannot encode: %s\n", error.c_str());
    return 2;
  }
  return 0;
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

int play(const std::string& player, const std::string& dir, const std::string& switches) {
  std::string command_line = "\"" + player + "\" sync.vxl /Q " + switches;
  std::vector<char> buffer(command_line.begin(), command_line.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(player.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &startup,
                      &process)) {
    fprintf(stderr, "cannot start %s: error %lu\n", player.c_str(), GetLastError());
    return 3;
  }
  const std::string first = "VexilPlay - Frame: 1";
  const std::string later = "VexilPlay - Frame: " + std::to_string(kToneFrame + 1);
  double first_at = -1, later_at = -1;
  HWND window = nullptr;
  const double give_up = now_ms() + 30000;
  // Poll the caption every millisecond until both frames were seen or the player ends.
  while (later_at < 0 && now_ms() < give_up && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
    if (!window) {
      wine_test::WindowSearch search = {process.dwProcessId, nullptr};
      EnumWindows(wine_test::find_player_window, reinterpret_cast<LPARAM>(&search));
      window = search.found;
    }
    if (window) {
      char caption[64] = {};
      GetWindowTextA(window, caption, sizeof caption);
      const double t = now_ms();
      if (first_at < 0 && first == caption) first_at = t;
      if (first_at >= 0 && later == caption) later_at = t;
    }
    Sleep(1);
  }
  int result = 0;
  if (first_at < 0 || later_at < 0) {
    fprintf(stderr, "the caption never showed %s\n", first_at < 0 ? first.c_str() : later.c_str());
    result = 3;
  } else {
    printf("frames 0 and %u shown %.1f ms apart\n", kToneFrame, later_at - first_at);
  }
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    if (result == 0) result = 4;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "make")) return make(argv[2]);
  if ((argc == 4 || argc == 5) && !strcmp(argv[1], "play")) return play(argv[2], argv[3], argc == 5 ? argv[4] : "");
  fprintf(stderr, "usage: sync_watch make DIR | sync_watch play PLAYER DIR [SWITCHES]\n");
  return 1;
}
