// Blitter speed: megapixels (source pixels) per second for every kernel, plain and, where this build
// has them, MMX; and the time to rebuild the smoothing tables. Usage: bench_blitter [width height]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "display/blitter.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Copies the whole frame repeatedly for about half a second; returns megapixels per second.
double measure(VexilBlitter* b, const std::vector<uint8_t>& frame, int w, int h,
               std::vector<uint8_t>& surface, int pitch) {
  // The first copy runs before the clock starts, so the first touch of the frame and surface
  // memory is not counted in the figure.
  VexilBlitterCopy(b, surface.data(), pitch, 0, 0, frame.data(), w, 0, 0, w, h);  // warm up
  long copies = 0;
  const Clock::time_point start = Clock::now();
  double elapsed = 0;
  do {
    // Copies run in batches of 20 between clock reads, which keeps the cost of reading the clock
    // small; the do-while always runs at least one batch, so elapsed is never zero.
    for (int i = 0; i < 20; ++i) {
      VexilBlitterCopy(b, surface.data(), pitch, 0, 0, frame.data(), w, 0, 0, w, h);
    }
    copies += 20;
    elapsed = seconds_since(start);
  } while (elapsed < 0.5);
  // Source pixels, not output pixels: a 320x240 frame copied 2000 times in 0.5 s gives 76800 *
  // 2000 / 0.5 / 1e6 = 307.2 megapixels per second, whatever the kernel's scale.
  return double(copies) * w * h / elapsed / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Both sizes are read only when two arguments are given; one argument alone falls back to
  // 320x240.
  const int w = argc > 2 ? std::atoi(argv[1]) : 320;
  const int h = argc > 2 ? std::atoi(argv[2]) : 240;
  // atoi returns 0 for text that is not a number, so such input is caught by the lower bound.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) {
    std::fprintf(stderr, "usage: bench_blitter [width height], each 1..4096\n");
    return 2;
  }
  // A fixed seed gives every run the same frame and palette, so figures from different runs
  // compare.
  std::mt19937 rng(1);
  std::vector<uint8_t> frame(size_t(w) * h), palette(768);
  for (auto& v : frame) v = uint8_t(rng());
  for (auto& v : palette) v = uint8_t(rng());
  // Rows are sized for twice the frame width at two bytes per pixel (320 wide gives 1280 bytes),
  // and the surface has twice h rows, to fit 2X output.
  const int pitch = w * 2 * 2;
  std::vector<uint8_t> surface(size_t(pitch) * h * 2);

  const uint32_t modes[] = {VEXIL_BLIT_1X,
                            VEXIL_BLIT_2X,
                            VEXIL_BLIT_2X_INTERLACE,
                            VEXIL_BLIT_2X_SMOOTH,
                            VEXIL_BLIT_1X | VEXIL_BLIT_565,
                            VEXIL_BLIT_2X | VEXIL_BLIT_565,
                            VEXIL_BLIT_2X_INTERLACE | VEXIL_BLIT_565,
                            VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565};
  // The return value tells whether MMX kernels can be used; the loop below switches MMX off and on
  // for each mode.
  const bool mmx = VexilUseMMX(1) != 0;
  std::printf("frame %dx%d, megapixels (source) per second%s\n", w, h,
              mmx ? "" : "; no MMX kernels in this build or on this processor");
  std::printf("%-24s %10s %10s\n", "kernel", "plain", mmx ? "MMX" : "");
  for (uint32_t mode : modes) {
    VexilBlitter* b = VexilBlitterCreate(mode);
    if (!b) return 1;
    VexilBlitterSetPalette(b, palette.data(), 0);
    char name[VEXIL_BLIT_NAME_SIZE];
    // MMX is off before the name is read and the plain figure is taken.
    VexilUseMMX(0);
    VexilBlitterModeName(b, name, sizeof name);
    const double plain = measure(b, frame, w, h, surface, pitch);
    std::printf("%-24s %10.1f", name, plain);
    if (mmx) {
      VexilUseMMX(1);
      // Only a blitter whose kernel field reads 1 or 2 after MMX is switched back on gets an MMX
      // figure; the others leave that column empty.
      const bool has = b->kernel == 1 || b->kernel == 2;
      if (has) std::printf(" %10.1f", measure(b, frame, w, h, surface, pitch));
    }
    std::printf("\n");
    VexilBlitterFree(b);
  }
  // MMX is left on for the table rebuild timings below.
  VexilUseMMX(1);

  // Table rebuilds: every palette below differs from the last, so each call rebuilds.
  const uint32_t smooth_modes[] = {VEXIL_BLIT_2X_SMOOTH, VEXIL_BLIT_2X_SMOOTH | VEXIL_BLIT_565};
  for (uint32_t mode : smooth_modes) {
    VexilBlitter* b = VexilBlitterCreate(mode);
    if (!b) return 1;
    int rebuilds = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
      // The counter's low and high bytes go into the first palette entry, so each palette differs
      // from the one before it, as the low byte changes on every call.
      palette[0] = uint8_t(rebuilds);
      palette[1] = uint8_t(rebuilds >> 8);
      VexilBlitterSetPalette(b, palette.data(), 0);
      ++rebuilds;
      elapsed = seconds_since(start);
    } while (elapsed < 0.5);
    char name[VEXIL_BLIT_NAME_SIZE];
    VexilBlitterModeName(b, name, sizeof name);
    // Mean time of one rebuild: 0.5 s over 250 calls prints 2.00 ms.
    std::printf("table rebuild, %-20s %8.2f ms\n", name, elapsed * 1000 / rebuilds);
    VexilBlitterFree(b);
  }
  return 0;
}
