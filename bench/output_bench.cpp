// Output writer speed: frames per second writing FRAMES 640x480 32-bit frames (a moving pattern) to a
// BMP series, a PNG series and an uncompressed 24-bit AVI through OGFileCreate / OGFilePut.
//   bench_output DIRECTORY [FRAMES]   (default 30) prints one line per output
// The pattern is pixel (x, y) of frame i = red (x + 7i) & 255, green (y + 3i) & 255, blue (x ^ y) & 255;
// output_bench.sh has Pillow save the same frames.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/output/ogfile.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

void make_frame(uint32_t i, std::vector<uint32_t>* out) {
  out->resize(static_cast<size_t>(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint32_t* row = out->data() + static_cast<size_t>(y) * kWidth;
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint32_t r = (static_cast<uint32_t>(x) + 7 * i) & 255, g = (static_cast<uint32_t>(y) + 3 * i) & 255,
                     b = static_cast<uint32_t>(x ^ y) & 255;
      row[x] = r << 16 | g << 8 | b;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_output DIRECTORY [FRAMES]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const uint32_t frames = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 30;
  if (frames < 1) return 2;
  std::vector<std::vector<uint32_t>> pictures(frames);
  for (uint32_t i = 0; i < frames; ++i) make_frame(i, &pictures[i]);
  for (const char* extension : {".bmp", ".png", ".avi"}) {
    const std::string name = dir + "/ours" + extension;
    const auto start = std::chrono::steady_clock::now();
    OGFILE* o = OGFileCreate(nullptr, name.c_str(), frames, 30, 1, kWidth, kHeight, kWidth, nullptr, OGFILE_OVERWRITE, 0);
    if (!o) {
      std::fprintf(stderr, "bench_output: cannot create %s\n", name.c_str());
      return 1;
    }
    for (uint32_t i = 0; i < frames; ++i) OGFilePut(o, pictures[i].data(), nullptr);
    const uint32_t error = o->error;
    const uint64_t bytes = OGFileClose(o);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (error) {
      std::fprintf(stderr, "bench_output: writing %s failed\n", name.c_str());
      return 1;
    }
    std::printf("ours %s: %.1f frames per second, %llu bytes\n", extension + 1, frames / s,
                static_cast<unsigned long long>(bytes));
  }
  return 0;
}
