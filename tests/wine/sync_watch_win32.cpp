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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/sync_movies.h"
#include "wine/player_process.h"

namespace {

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
  if (argc == 3 && !strcmp(argv[1], "make")) return make_sync_movies(argv[2]) ? 0 : 2;
  if ((argc == 6 || argc == 7) && !strcmp(argv[1], "play"))
    return play(argv[2], argv[3], argv[4], static_cast<uint32_t>(strtoul(argv[5], nullptr, 10)), argc == 7 ? argv[6] : "");
  fprintf(stderr, "usage: sync_watch make DIR | sync_watch play PLAYER DIR MOVIE FRAME [SWITCHES]\n");
  return 1;
}
