// Benchmark of the compressed sound writer: encoding speed in multiples of real time for a sound file
// (the transform coding at the given quality, one chunk per 1/15 s as a movie has them), one core.
// Usage: bench_sound_encode IN.wav [QUALITY] [REPEAT]
// Under callgrind, --toggle-collect=sound_encode_all counts the encoding alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "media/sound/sfile.h"
#include "util/csfile.h"
#include "util/zltfile.h"

// Encodes the whole sound once; returns the chunk bytes written. Not inlined, for callgrind.
extern "C" __attribute__((noinline)) uint64_t sound_encode_all(const char* in, uint32_t quality, const char* out_path,
                                                              double* seconds_of_sound) {
  CSFILE* cs = CSFileOpen(in, quality, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ZLTFILE* out = ZLTFileCreate(65536, out_path);
  if (!cs || !out) return 0;
  CSFileSetOutput(cs, out);
  const uint32_t share = cs->rate / 15 * cs->block;
  *seconds_of_sound = double(cs->length) / (double(cs->rate) * cs->block);
  uint64_t written = 0;
  for (uint64_t left = cs->length; left > 0;) {
    CSFilePut(cs, share);
    written += cs->last_written;
    left = left > share ? left - share : 0;
  }
  for (int flush = 0; flush < 4; ++flush) {  // what the encoder still holds back
    CSFilePut(cs, share);
    written += cs->last_written;
  }
  CSFileClose(cs);
  ZLTFileClose(out);
  return written;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_sound_encode IN.wav [QUALITY] [REPEAT]\n");
    return 2;
  }
  const uint32_t quality = argc > 2 ? uint32_t(std::atoi(argv[2])) : 104;
  const int repeat = argc > 3 ? std::atoi(argv[3]) : 1;
  const char* out_path = "/tmp/vexil-sound-encode-bench.bin";
  double sound = 0, best = 1e30;
  uint64_t bytes = 0;
  for (int r = 0; r < repeat; ++r) {
    const auto start = std::chrono::steady_clock::now();
    bytes = sound_encode_all(argv[1], quality, out_path, &sound);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t < best) best = t;
  }
  std::remove(out_path);
  if (bytes == 0) {
    std::fprintf(stderr, "cannot encode %s\n", argv[1]);
    return 1;
  }
  std::printf("quality %u: %.1f s of sound in %.3f s: %.1f x real time, %.1f kbit/s\n", quality, sound, best,
              sound / best, bytes * 8 / sound / 1000);
  return 0;
}
