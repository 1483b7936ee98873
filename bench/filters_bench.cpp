// bench_filters: speed of the frame filters (resampling 640x480 to 320x240 per kernel, median, dither,
// point filters; fast path and plain twin), and single runs on PPM pictures for the comparison script
// (bench/filters_check.py) to hold against Pillow and ImageMagick.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ppm.h"
#include "media/filters/resample.h"
#include "media/filters/steps.h"

namespace {

// Printed to stderr, with exit code 2, when main matches no mode and when resize or kernel cannot
// use the kernel name or the input picture.
const char kUsage[] =
    "usage: bench_filters speed                        ms per 640x480 frame of each step (24-bit source)\n"
    "       bench_filters resize KIND W H IN.ppm OUT.ppm   KIND cubic|triangle|box\n"
    "       bench_filters median IN.ppm OUT.ppm\n"
    "       bench_filters kernel KIND                    the kernel at 0, 0.01, ..., its support\n";

// Maps a kernel name to its FILTER_ constant by exact, case-sensitive match; any other string
// gives -1, which resize and kernel treat as a usage error.
int kind_of(const char* s) {
  if (!std::strcmp(s, "cubic")) return FILTER_CUBIC;
  if (!std::strcmp(s, "triangle")) return FILTER_TRIANGLE;
  if (!std::strcmp(s, "box")) return FILTER_BOX;
  return -1;
}

// Wraps a PPM picture's 0x00RRGGBB words as a 32-bit filter source without copying, so p must
// outlive the view; rows are unpadded, e.g. width 640 gives a pitch of 2560 bytes.
FilterPicture view_of(const PpmPicture& p) {
  FilterPicture v;
  v.top = reinterpret_cast<const uint8_t*>(p.pixels.data());
  v.pitch = 4 * static_cast<ptrdiff_t>(p.width);
  v.width = p.width;
  v.height = p.height;
  v.bits = 32;
  return v;
}

// Milliseconds per run of f, the best of several rounds of runs.
template <typename F>
double ms_per_run(F f, int runs) {
  // Each of the 5 rounds times `runs` back-to-back calls and divides by runs; the smallest round
  // is kept, so a round slowed by other work on the machine does not raise the figure.
  double best = INFINITY;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / runs);
  }
  return best;
}

// A 640x480 24-bit picture with smooth areas, edges and noise.
std::vector<uint8_t> test_frame() {
  std::vector<uint8_t> px(640 * 480 * 3);
  // A fixed seed for the linear congruential step makes every run build the same frame; noise
  // comes from bits 16 and up, taken mod 9, so 0 to 8.
  uint32_t seed = 1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = (seed >> 16) % 9;
      uint8_t* p = &px[3 * (y * 640 + x)];
      // Red is a horizontal ramp (x/3, up to 213) plus noise; green switches between 40 and 200
      // wherever bit 6 of x^y flips, giving hard edges every 64 pixels; blue is a vertical ramp
      // (y/2, up to 239) plus noise.
      p[0] = static_cast<uint8_t>((x / 3 + noise) & 255);
      p[1] = static_cast<uint8_t>(((x ^ y) & 64 ? 200 : 40) + noise);
      p[2] = static_cast<uint8_t>(y / 2 + noise);
    }
  return px;
}

int speed() {
  std::vector<uint8_t> frame = test_frame();
  FilterPicture src;
  src.top = frame.data();
  // Packed 24-bit source: 3 bytes a pixel, 1920 bytes a row, no padding.
  src.pitch = 640 * 3;
  src.width = 640;
  src.height = 480;
  src.bits = 24;
  // Sized for a whole 640x480 frame at 4 bytes a pixel, plus 4 bytes, so every step below can
  // share it; the 320x240 resamples use only its start, with a 1280-byte pitch.
  std::vector<uint8_t> out(640 * 480 * 4 + 4);
  // FILTER_SCRATCH_ROWS rows as wide as the 640-pixel source, passed to the fast point, median and
  // dither steps.
  std::vector<uint32_t> scratch(FILTER_SCRATCH_ROWS * 640);
  printf("ms per 640x480 frame (24-bit source, one core)\n");
  printf("%-34s %10s %12s\n", "step", "fast", "plain twin");
  const char* names[] = {"resample to 320x240, cubic", "resample to 320x240, triangle", "resample to 320x240, box"};
  // names[kind] labels each row, so the order of names must match the kinds 0, 1 and 2 handed to
  // FilterResamplerCreate.
  for (int kind = 0; kind < 3; ++kind) {
    FilterResampler* r = FilterResamplerCreate(kind, 640, 480, 320, 240);
    const double fast = ms_per_run([&] { FilterResamplerApply(r, src, out.data(), 320 * 4); }, 20);
    // The plain twin is timed with 1 run per round against 20 for the fast path; both use the same
    // resampler, destination and pitch.
    const double plain = ms_per_run([&] { FilterResamplerApplyReference(r, src, out.data(), 320 * 4); }, 1);
    printf("%-34s %10.2f %12.2f\n", names[kind], fast, plain);
    FilterResamplerDestroy(r);
  }
  {
    // A 2x upscale in each direction, timed only on the fast path, so its plain-twin column prints
    // "-".
    FilterResampler* r = FilterResamplerCreate(FILTER_CUBIC, 640, 480, 1280, 960);
    std::vector<uint8_t> big(1280 * 960 * 4);
    const double fast = ms_per_run([&] { FilterResamplerApply(r, src, big.data(), 1280 * 4); }, 5);
    printf("%-34s %10.2f %12s\n", "resample to 1280x960, cubic", fast, "-");
    FilterResamplerDestroy(r);
  }
  FilterPointSettings point;
  point.gamma = 1.2f;
  point.black = 16;
  point.levels = 10;
  point.brightness = 110;
  printf("%-34s %10.2f %12.2f\n", "gamma, threshold, levels, brightness",
         ms_per_run([&] { FilterPoint(src, point, out.data(), 640 * 4, scratch.data()); }, 20),
         ms_per_run([&] { FilterPointReference(src, point, out.data(), 640 * 4); }, 2));
  printf("%-34s %10.2f %12.2f\n", "median 3x3",
         ms_per_run([&] { FilterMedian(src, out.data(), 640 * 4, scratch.data()); }, 20),
         ms_per_run([&] { FilterMedianReference(src, out.data(), 640 * 4); }, 1));
  // Dither writes with a pitch of 640*3 bytes, 3 bytes a pixel, unlike the 640*4 of the other
  // steps.
  printf("%-34s %10.2f %12.2f\n", "smooth-area dither",
         ms_per_run([&] { FilterDither(src, out.data(), 640 * 3, scratch.data()); }, 20),
         ms_per_run([&] { FilterDitherReference(src, out.data(), 640 * 3); }, 1));
  return 0;
}

int resize(char** argv) {
  const int kind = kind_of(argv[2]);
  // main has already checked for 7 arguments; atoi gives 0 for a width or height that is not a
  // number.
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  PpmPicture in, out;
  // An unknown kind or an unreadable input prints usage and returns 2; a null resampler or a
  // failed write returns 1.
  if (kind < 0 || !ppm_read(argv[5], &in)) return fprintf(stderr, "%s", kUsage), 2;
  FilterResampler* r = FilterResamplerCreate(kind, in.width, in.height, w, h);
  if (!r) return 1;
  out.width = w;
  out.height = h;
  // w*h words written with a pitch of 4*w bytes, so the resampler's 32-bit output lands directly
  // as the PPM's pixel words.
  out.pixels.resize(static_cast<size_t>(w) * h);
  FilterResamplerApply(r, view_of(in), reinterpret_cast<uint8_t*>(out.pixels.data()), 4 * w);
  FilterResamplerDestroy(r);
  return ppm_write(argv[6], out) ? 0 : 1;
}

int median(char** argv) {
  PpmPicture in, out;
  if (!ppm_read(argv[2], &in)) return fprintf(stderr, "%s", kUsage), 2;
  // Copying in gives out the same size and pixel count before the median overwrites its pixels.
  out = in;
  std::vector<uint32_t> scratch(FILTER_SCRATCH_ROWS * in.width);
  FilterMedian(view_of(in), reinterpret_cast<uint8_t*>(out.pixels.data()), 4 * in.width, scratch.data());
  return ppm_write(argv[3], out) ? 0 : 1;
}

int kernel(const char* name) {
  const int kind = kind_of(name);
  if (kind < 0) return fprintf(stderr, "%s", kUsage), 2;
  // Samples the kernel in steps of 0.01 from 0 to its support rounded to hundredths; a support of
  // 2 would print 201 lines, 0.00 to 2.00.
  for (int i = 0; i <= static_cast<int>(std::lround(FilterSupport(kind) * 100)); ++i)
    printf("%.2f %.9f\n", i / 100.0, FilterKernel(kind, i / 100.0));
  return 0;
}

}  // namespace

// Each mode needs its exact argument count; anything else prints usage and returns 2.
int main(int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "speed")) return speed();
  if (argc == 7 && !std::strcmp(argv[1], "resize")) return resize(argv);
  if (argc == 4 && !std::strcmp(argv[1], "median")) return median(argv);
  if (argc == 3 && !std::strcmp(argv[1], "kernel")) return kernel(argv[2]);
  fprintf(stderr, "%s", kUsage);
  return 2;
}
