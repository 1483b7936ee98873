// bench_palette: our colour reduction on pictures the comparison scripts hand over (one palette for all
// of them, mapped to the nearest entry as delivered 8-bit frames are), a shared-palette run over a
// drifting 640x480 sequence, and the time of a 30-frame analysis window.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ppm.h"
#include "media/deliver/palette.h"
#include "media/input/gfile.h"
#include "media/filters/picture.h"
#include "media/palette/compute.h"
#include "media/palette/histogram.h"
#include "media/palette/palette.h"
#include "media/palette/place.h"

namespace {

// Printed to stderr, with exit code 2, when main matches no mode or quantize gets too few
// arguments.
const char kUsage[] =
    "usage: bench_palette quantize N OUT.ppm IN.ppm...  one palette of N (236: system colours kept; 256: none)\n"
    "                                                  for all the pictures; OUT is them mapped, stacked\n"
    "       bench_palette sequence                       shared palettes on a drifting 100-frame sequence\n"
    "       bench_palette window                         seconds per 30-frame 640x480 analysis window\n"
    "       bench_palette frames DIR                     writes that window's frames as DIR/frameNN.ppm\n"
    "       bench_palette gfile N FRAMES FILE            PSNR of the first FRAMES frames of FILE delivered as\n"
    "                                                  8-bit frames on one computed palette of N colours\n"
    "                                                  (GFileOpen/GFileGet), against its 32-bit frames\n";

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Describes w*h packed 0x00RRGGBB words as a 32-bit picture with a 4*w-byte pitch, pointing at
// pixels without copying.
FilterPicture view_of(const uint32_t* pixels, int32_t w, int32_t h) {
  FilterPicture p;
  p.top = reinterpret_cast<const uint8_t*>(pixels);
  p.pitch = 4 * static_cast<ptrdiff_t>(w);
  p.width = w;
  p.height = h;
  p.bits = 32;
  return p;
}

// The palette range of an N-colour run: 236 keeps the 20 system colours in the 256 entries, 256 uses
// them all.
PaletteRange range_for(int32_t n) {
  PaletteRange r;
  // Only n == 256 changes the third argument, to 2; every other n, not just 236, gets the same
  // range with 0 there.
  PaletteRangeMake(0, 256, n == 256 ? 2 : 0, &r);
  return r;
}

double psnr_of(double squared_error, double samples) {
  const double mse = squared_error / samples;
  // A mean squared error of 1 gives 10*log10(65025), about 48.13 dB; zero error gives infinity
  // instead of dividing by zero.
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// The nearest-colour cache of delivered 8-bit frames, over all 256 entries.
struct Nearest {
  std::vector<uint16_t> cache = std::vector<uint16_t>(GFILE_COLOUR_CACHE_ENTRIES);
  const uint8_t* palette = nullptr;
  void start(const uint8_t* p) {
    palette = p;
    // Callers call start right after each new palette and before mapping with it, so mapping never
    // begins from a cache filled under an earlier palette.
    std::fill(cache.begin(), cache.end(), 0);
  }
};

// Maps pixels to the palette as delivered 8-bit frames are; returns the summed squared error.
double map_pixels(Nearest* near, const uint8_t palette[768], const uint32_t* in, size_t count, uint32_t* out,
                  uint8_t* indices) {
  double err = 0;
  for (size_t i = 0; i < count; ++i) {
    // Every pixel is looked up across all 256 entries (first 0, count 256) through the shared
    // cache.
    const uint8_t index = gfile_nearest(near->cache.data(), palette, 0, 256, PaletteKey(in[i]));
    // indices and out are optional; passing null skips that output and only the error is computed.
    if (indices) indices[i] = index;
    const uint8_t* e = palette + 3 * index;
    // The entry rebuilt as 0x00RRGGBB lets the error loop compare blue, green and red at shifts 0,
    // 8 and 16; the input's top byte is never counted.
    const uint32_t q = (static_cast<uint32_t>(e[0]) << 16) | (e[1] << 8) | e[2];
    if (out) out[i] = q;
    for (int s = 0; s < 24; s += 8) {
      const double d = static_cast<double>((in[i] >> s) & 255) - ((q >> s) & 255);
      err += d * d;
    }
  }
  return err;
}

int quantize(int argc, char** argv) {
  // Needs N, OUT and at least one input picture, which start at argv[4].
  if (argc < 5) return fprintf(stderr, "%s", kUsage), 2;
  const int32_t n = std::atoi(argv[2]);
  std::vector<PpmPicture> pics(argc - 4);
  for (int i = 4; i < argc; ++i)
    if (!ppm_read(argv[i], &pics[i - 4])) return fprintf(stderr, "bench_palette: cannot read %s\n", argv[i]), 1;
  // The timed span covers only building the histogram and computing the palette, not reading or
  // mapping.
  const auto t0 = std::chrono::steady_clock::now();
  PaletteHistogram h;
  if (!PaletteHistogramStart(&h)) return 1;
  // Every picture goes into one histogram, so a single palette serves all of them.
  for (const PpmPicture& p : pics) PaletteHistogramAdd(&h, view_of(p.pixels.data(), p.width, p.height), 0, 0, p.width, p.height);
  uint8_t palette[768] = {};
  uint64_t usage[256] = {};
  const PaletteRange range = range_for(n);
  // usage is all zero and no earlier palette is given; any result other than PALETTE_COMPUTED
  // returns 1.
  if (PaletteCompute(&h, range, usage, nullptr, palette) != PALETTE_COMPUTED) return 1;
  const double analysis = seconds_since(t0);
  Nearest near;
  near.start(palette);
  PpmPicture out;
  // The stacked output takes the first picture's width; pictures of other widths still count
  // toward the PSNR but are left out of it.
  out.width = pics[0].width;
  double err = 0, samples = 0;
  for (const PpmPicture& p : pics) {
    std::vector<uint32_t> mapped(p.pixels.size());
    err += map_pixels(&near, palette, p.pixels.data(), p.pixels.size(), mapped.data(), nullptr);
    // Three channels a pixel, matching the three squared differences map_pixels adds per pixel.
    samples += 3.0 * p.pixels.size();
    if (p.width == out.width) {
      out.pixels.insert(out.pixels.end(), mapped.begin(), mapped.end());
      out.height += p.height;
    }
  }
  if (!ppm_write(argv[3], out)) return fprintf(stderr, "bench_palette: cannot write %s\n", argv[3]), 1;
  printf("psnr %.2f analysis_seconds %.4f\n", psnr_of(err, samples), analysis);
  return 0;
}

// Frame k of a 640x480 scene whose colours drift: a sky-like ramp whose hue turns slowly, a sun that
// moves across it, and a textured ground whose colour warms up over the sequence.
void drifting_frame(int k, std::vector<uint32_t>* px) {
  const int w = 640, h = 480;
  px->resize(w * h);
  // t runs from 0 at frame 0 to 1 at frame 99; window and frames pass k*3, at most 87, so t stays
  // below 1.
  const double t = k / 99.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double r, g, b;
      // The top 300 rows are sky. The sun's centre moves from x 100 to 540 at y 120; within 40
      // pixels it is fully sun-coloured, and from 40 to 50 it blends out, e.g. d = 45 gives a =
      // 0.5.
      if (y < 300) {
        const double v = y / 300.0;
        r = 40 + 120 * t + 60 * v;
        g = 80 + 100 * v - 30 * t;
        b = 220 - 80 * v - 60 * t;
        const double dx = x - (100 + 440 * t), dy = y - 120;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < 50) {
          const double a = d < 40 ? 1.0 : (50 - d) / 10;
          r = r + (255 - r) * a;
          g = g + (230 - g) * a;
          b = b + (120 - b) * a;
        }
      } else {
        const double tex = 0.5 + 0.5 * std::sin(x * 0.07 + std::sin(y * 0.11) * 3) * std::cos(y * 0.05);
        r = 60 + 80 * t + 50 * tex;
        g = 110 - 20 * t + 40 * tex;
        b = 40 + 20 * tex;
      }
      // Clamps to 0..255 and rounds by adding 0.5 before truncating.
      auto c = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
      (*px)[y * w + x] = (c(r) << 16) | (c(g) << 8) | c(b);
    }
}

struct SequenceResult {
  int palettes = 0;        // palettes computed
  int changed_frames = 0;  // frames whose palette differs from the previous frame's
  long changed_entries = 0;
  // worst starts at infinity so the first frame's PSNR replaces it; mean is built as the sum of
  // each frame's PSNR divided by the frame count.
  double worst = INFINITY, mean = 0;
  double seconds = 0;
};

// Runs the 100 frames with a palette computed from each window of `interval` frames, placed against the
// previous delivered frame as the graphics input does.
SequenceResult run_sequence(const std::vector<std::vector<uint32_t>>& frames, int interval) {
  const int w = 640, h = 480;
  SequenceResult res;
  uint8_t palette[768] = {}, previous[768] = {};
  std::vector<uint8_t> last_indices;
  Nearest near;
  std::vector<uint8_t> indices(w * h);
  const auto t0 = std::chrono::steady_clock::now();
  for (size_t k = 0; k < frames.size(); ++k) {
    // A new palette is computed every interval frames from that frame and the following ones, up
    // to interval in all; with interval 30, palettes start at frames 0, 30, 60 and 90, and the
    // last window holds only 10 frames.
    if (k % interval == 0) {
      PaletteHistogram hist;
      PaletteHistogramStart(&hist);
      for (size_t j = k; j < frames.size() && j < k + interval; ++j)
        PaletteHistogramAdd(&hist, view_of(frames[j].data(), w, h), 0, 0, w, h);
      uint64_t usage[256] = {};
      // From the second palette on, usage counts each index in the previous frame's mapping and
      // goes to PaletteCompute; the first palette gets all-zero usage.
      if (!last_indices.empty()) PaletteCountUsage(last_indices.data(), w, h, w, 0, 0, 0, 0, usage);
      PaletteCompute(&hist, range_for(236), usage, nullptr, palette);
      near.start(palette);
      ++res.palettes;
    }
    const double err = map_pixels(&near, palette, frames[k].data(), frames[k].size(), nullptr, indices.data());
    const double p = psnr_of(err, 3.0 * w * h);
    res.worst = std::min(res.worst, p);
    res.mean += p / frames.size();
    if (k > 0) {
      int changed = 0;
      // Compares each of the 256 entries, 3 bytes at a time, with the previous frame's palette;
      // between recomputations nothing changes, so changed_frames counts only recomputations that
      // moved at least one entry.
      for (int e = 0; e < 256; ++e) changed += std::memcmp(palette + 3 * e, previous + 3 * e, 3) != 0;
      res.changed_entries += changed;
      res.changed_frames += changed != 0;
    }
    // Both are updated after every frame, so the comparison and the usage count always refer to
    // the frame just before.
    std::memcpy(previous, palette, 768);
    last_indices = indices;
  }
  res.seconds = seconds_since(t0);
  return res;
}

int sequence() {
  std::vector<std::vector<uint32_t>> frames(100);
  for (int k = 0; k < 100; ++k) drifting_frame(k, &frames[k]);
  printf("Shared palettes, 100 drifting 640x480 frames, 236 colours + 20 system colours, no dither:\n");
  printf("%-28s %9s %15s %16s %10s %10s %9s\n", "palette interval", "palettes", "frames changed", "entries changed",
         "worst dB", "mean dB", "seconds");
  // 1 recomputes on every frame; 100 computes one palette for the whole sequence.
  const int intervals[] = {1, 10, 30, 100};
  for (int interval : intervals) {
    SequenceResult r = run_sequence(frames, interval);
    char label[40];
    std::snprintf(label, sizeof label, interval == 1 ? "%d (per frame)" : interval == 100 ? "%d (one palette)" : "%d", interval);
    printf("%-28s %9d %15d %16ld %10.2f %10.2f %9.2f\n", label, r.palettes, r.changed_frames, r.changed_entries,
           r.worst, r.mean, r.seconds);
  }
  return 0;
}

int window() {
  std::vector<std::vector<uint32_t>> frames(30);
  // The same 30 frames that frames() writes out: sequence frames 0, 3, ..., 87.
  for (int k = 0; k < 30; ++k) drifting_frame(k * 3, &frames[k]);  // every third frame of the sequence
  double best = INFINITY, counting = 0, computing = 0;
  // Three repetitions; the histogram and palette split is taken from the fastest one.
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    PaletteHistogram hist;
    PaletteHistogramStart(&hist);
    for (const auto& f : frames) PaletteHistogramAdd(&hist, view_of(f.data(), 640, 480), 0, 0, 640, 480);
    const double counted = seconds_since(t0);
    uint8_t palette[768] = {};
    uint64_t usage[256] = {};
    PaletteCompute(&hist, range_for(256), usage, nullptr, palette);
    const double total = seconds_since(t0);
    if (total < best) {
      best = total;
      counting = counted;
      computing = total - counted;
    }
  }
  printf("window_seconds %.4f histogram_seconds %.4f palette_seconds %.4f\n", best, counting, computing);
  return 0;
}

// Writes frame00.ppm to frame29.ppm, which is the same data window() times.
int frames(const char* dir) {
  for (int k = 0; k < 30; ++k) {
    PpmPicture p;
    p.width = 640;
    p.height = 480;
    drifting_frame(k * 3, &p.pixels);
    char name[512];
    std::snprintf(name, sizeof name, "%s/frame%02d.ppm", dir, k);
    if (!ppm_write(name, p)) return fprintf(stderr, "bench_palette: cannot write %s\n", name), 1;
  }
  return 0;
}

// The graphics input end to end: the same frames delivered as 32-bit pixels and as 8-bit pixels on a
// palette computed from a window of all of them.
int gfile(int32_t n, int32_t frames, const char* name) {
  // The two opens differ in the second argument (0 and 2), the fifteenth (0 and frames) and the
  // nineteenth (2, or for ours 2 only when n is 256, otherwise 0, as in range_for); n has no other
  // effect.
  GFILE* truth = GFileOpen(name, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, frames, 0, 0, 256, 0, 2, 2, nullptr, nullptr,
                           nullptr);
  GFILE* ours = GFileOpen(name, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, frames, frames, 0, 256, 0, n == 256 ? 2 : 0, 2,
                          nullptr, nullptr, nullptr);
  if (!truth || !ours) return fprintf(stderr, "bench_palette: cannot open %s\n", name), 1;
  double err = 0, samples = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // Stops after frames frames or when ours reaches its end; the timed span includes both reads and
  // the comparison.
  for (int32_t k = 0; k < frames && !ours->at_end; ++k) {
    if (!GFileGet(truth, 0, 0, 0, 100, 1.0f, 0) || !GFileGet(ours, 0, 0, 0, 100, 1.0f, 0)) return 1;
    for (int32_t y = 0; y < ours->canvas_height; ++y)
      for (int32_t x = 0; x < ours->canvas_width; ++x) {
        uint32_t t;
        // The 32-bit pixel sits at byte offset y*pitch + 4x, while ours holds one index byte at
        // y*pitch + x that selects a 3-byte palette entry.
        std::memcpy(&t, truth->output + static_cast<size_t>(y) * truth->output_pitch + 4 * x, 4);
        const uint8_t* e = ours->palette + 3 * ours->output[static_cast<size_t>(y) * ours->output_pitch + x];
        for (int c = 0; c < 3; ++c) {
          // c = 0, 1, 2 shifts by 16, 8, 0, matching red, green and blue to the entry's bytes in
          // that order.
          const double d = static_cast<double>((t >> (16 - 8 * c)) & 255) - e[c];
          err += d * d;
        }
        samples += 3;
      }
  }
  printf("psnr %.2f seconds %.3f\n", psnr_of(err, samples), seconds_since(t0));
  GFileClose(truth);
  GFileClose(ours);
  return 0;
}

}  // namespace

// Each mode needs its exact argument count, except quantize, which checks its own; anything else
// prints usage and returns 2.
int main(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "quantize")) return quantize(argc, argv);
  if (argc == 2 && !std::strcmp(argv[1], "sequence")) return sequence();
  if (argc == 2 && !std::strcmp(argv[1], "window")) return window();
  if (argc == 3 && !std::strcmp(argv[1], "frames")) return frames(argv[2]);
  if (argc == 5 && !std::strcmp(argv[1], "gfile")) return gfile(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  fprintf(stderr, "%s", kUsage);
  return 2;
}
