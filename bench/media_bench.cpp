// Graphics input speed: frames per second delivering any input as 32-bit frames (GFileOpen, then
// GFileGet to the end), and the time to open an input (a numbered sequence of many files, for one).
//   bench_media fps NAME [PASSES]   frames per second over PASSES passes (default 3), best pass
//   bench_media open NAME [RUNS]     milliseconds to open and close NAME, best of RUNS (default 3)
// NAME is anything GFileOpen takes ("seq????.png*1-60" for a sequence). Prints one line of figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/input/gfile.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

GFILE* open_input(const char* name) {
  return GFileOpen(name, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "fps") != 0 && std::strcmp(argv[1], "open") != 0)) {
    std::fprintf(stderr, "usage: bench_media fps NAME [PASSES] | bench_media open NAME [RUNS]\n");
    return 2;
  }
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  if (std::strcmp(argv[1], "open") == 0) {
    double best = 1e30;
    uint32_t frames = 0;
    for (int r = 0; r < repeats; ++r) {
      const auto start = std::chrono::steady_clock::now();
      GFILE* g = open_input(argv[2]);
      if (!g) {
        std::fprintf(stderr, "bench_media: cannot open %s\n", argv[2]);
        return 1;
      }
      frames = g->out_count;
      GFileClose(g);
      const double s = seconds_since(start);
      if (s < best) best = s;
    }
    std::printf("open %s: %u frames, %.1f ms\n", argv[2], frames, best * 1000);
    return 0;
  }
  GFILE* g = open_input(argv[2]);
  if (!g) {
    std::fprintf(stderr, "bench_media: cannot open %s\n", argv[2]);
    return 1;
  }
  double best = 1e30;
  uint64_t checksum = 0;
  for (int pass = 0; pass < repeats; ++pass) {
    GFileReset(g);
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < g->out_count; ++i) {
      if (!GFileGet(g, 0, 0, 0, 100, 1.0f, 0)) return 1;
      checksum += g->output[i % (static_cast<uint32_t>(g->output_pitch) * g->canvas_height)];
    }
    const double s = seconds_since(start);
    if (s < best) best = s;
  }
  std::printf("fps %s: %dx%d, %u frames, %.1f frames per second (checksum %llu)\n", argv[2], g->canvas_width,
              g->canvas_height, g->out_count, g->out_count / best, static_cast<unsigned long long>(checksum));
  GFileClose(g);
  return 0;
}
