// bench_flic: speed of the flic reader on real files and on a 640x480 file of our writer, speed of the
// writer at 320x200 and 640x480, and the size of real files rewritten from their decoded frames; a
// fixed-count mode for callgrind. bench/flic_bench.sh runs it next to Pillow.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/flic_read.h"
#include "util/flic_write.h"

namespace {

const char kUsage[] =
    "usage: bench_flic read FILE SECONDS        reader frames per second over whole passes\n"
    "       bench_flic rewrite FILE OUT          rewrite FILE's decoded frames with our writer (checked\n"
    "                                            to read back the same): sizes, writer frames per second\n"
    "       bench_flic make640 OUT [FRAMES]      write a 640x480 animation (default 100 frames),\n"
    "                                            with the writer's frames per second\n"
    "       bench_flic --callgrind FILE          decode one pass of FILE inside bench_flic_decode_frames,\n"
    "                                            for callgrind --toggle-collect\n";

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Decodes n frames. Kept out of line under a plain name so that callgrind can count exactly this part:
// valgrind --tool=callgrind --toggle-collect=bench_flic_decode_frames ...
extern "C" __attribute__((noinline)) void bench_flic_decode_frames(ZLTFLIC* f, uint8_t* buffer, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) ZLTFlicGetNext(f, buffer);
}

struct Opened {
  ZLTFLIC* f = nullptr;
  std::vector<uint8_t> buffer;
  explicit Opened(const char* name) : f(ZLTFlicOpen(name)) {
    if (f) buffer.resize(static_cast<size_t>(f->stride) * f->padded_height);
  }
  ~Opened() { ZLTFlicClose(f); }
};

int run_read(const char* name, double seconds) {
  Opened o(name);
  if (!o.f) return fprintf(stderr, "bench_flic: cannot open %s\n", name), 1;
  uint32_t n = o.f->frame_count ? o.f->frame_count : 1;
  bench_flic_decode_frames(o.f, o.buffer.data(), n);  // warm up: one pass
  uint64_t done = 0;
  const auto t0 = std::chrono::steady_clock::now();
  do {
    bench_flic_decode_frames(o.f, o.buffer.data(), n);
    done += n;
  } while (seconds_since(t0) < seconds);
  printf("%.0f\n", done / seconds_since(t0));
  return 0;
}

int run_callgrind(const char* name) {
  Opened o(name);
  if (!o.f) return fprintf(stderr, "bench_flic: cannot open %s\n", name), 1;
  bench_flic_decode_frames(o.f, o.buffer.data(), o.f->frame_count);
  printf("decoded %u frames of %s\n", o.f->frame_count, name);
  return 0;
}

// Frames in memory, written through the writer against the clock.
struct Frames {
  uint32_t width = 0, height = 0;
  int32_t rate = 0;
  std::vector<std::vector<uint8_t>> images;
  std::vector<std::vector<uint8_t>> palettes;  // empty: unchanged
};

// Writes the frames to out, again and again for at least a second; returns the file size (0 on failure)
// and the frames per second.
uint32_t write_frames(const Frames& fr, const char* out, double* fps) {
  uint32_t size = 0;
  uint64_t frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  do {
    ZLTOFLIC* o = ZLTOFlicCreate(out, static_cast<uint16_t>(fr.width), static_cast<uint16_t>(fr.height), fr.rate);
    if (!o) return 0;
    for (size_t i = 0; i < fr.images.size(); ++i)
      ZLTOFlicPutNext(o, fr.images[i].data(), fr.palettes[i].empty() ? nullptr : fr.palettes[i].data());
    size = ZLTOFlicClose(o);
    frames += fr.images.size();
  } while (size && seconds_since(t0) < 1.0);
  *fps = frames / seconds_since(t0);
  return size;
}

int run_rewrite(const char* name, const char* out) {
  Opened o(name);
  if (!o.f) return fprintf(stderr, "bench_flic: cannot open %s\n", name), 1;
  Frames fr;
  fr.width = o.f->width;
  fr.height = o.f->height;
  fr.rate = o.f->frame_rate;
  for (uint32_t i = 0; i < o.f->frame_count; ++i) {
    uint8_t r = ZLTFlicGetNext(o.f, o.buffer.data());
    std::vector<uint8_t> image;
    for (uint32_t y = 0; y < fr.height; ++y) {
      const uint8_t* row = o.buffer.data() + static_cast<size_t>(y) * o.f->stride;
      image.insert(image.end(), row, row + fr.width);
    }
    fr.images.push_back(std::move(image));
    fr.palettes.push_back(r == 2 ? std::vector<uint8_t>(o.f->palette, o.f->palette + 768) : std::vector<uint8_t>());
  }
  double fps = 0;
  uint32_t size = write_frames(fr, out, &fps);
  if (!size) return fprintf(stderr, "bench_flic: cannot write %s\n", out), 1;
  // The size counts only if the rewritten file shows the same pictures.
  Opened back(out);
  for (uint32_t i = 0; back.f && i < fr.images.size(); ++i) {
    ZLTFlicGetNext(back.f, back.buffer.data());
    for (uint32_t y = 0; y < fr.height; ++y)
      if (memcmp(back.buffer.data() + static_cast<size_t>(y) * back.f->stride, &fr.images[i][y * fr.width], fr.width))
        return fprintf(stderr, "bench_flic: %s differs from %s in frame %u\n", out, name, i), 1;
  }
  long original = 0;
  if (FILE* f = fopen(name, "rb")) {
    fseek(f, 0, SEEK_END);
    original = ftell(f);
    fclose(f);
  }
  printf("%ld %u %.0f\n", original, size, fps);
  return 0;
}

// A 640x480 animation: a gradient, moving blocks, a patch of noise, a palette that drifts.
int run_make640(const char* out, uint32_t frames) {
  Frames fr;
  fr.width = 640;
  fr.height = 480;
  fr.rate = -4000;
  uint32_t seed = 1;
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 7);
  for (uint32_t k = 0; k < frames; ++k) {
    std::vector<uint8_t> img(640 * 480);
    for (uint32_t y = 0; y < 480; ++y)
      for (uint32_t x = 0; x < 640; ++x) {
        uint8_t v = static_cast<uint8_t>((x / 16 + y / 12) & 0x3F);
        if ((x + 640 - k * 4 % 640) % 640 < 160 && (y + k * 2) % 480 < 120) v = 100;
        if (x >= 400 && x < 440 && y >= 300 && y < 340) v = static_cast<uint8_t>(128 + ((seed = seed * 1103515245u + 12345u) >> 27));
        img[y * 640 + x] = v;
      }
    fr.images.push_back(std::move(img));
    if (k % 10 == 0) {
      palette[(k * 3) % 768] ^= 0x55;
      fr.palettes.push_back(palette);
    } else {
      fr.palettes.emplace_back();
    }
  }
  double fps = 0;
  uint32_t size = write_frames(fr, out, &fps);
  if (!size) return fprintf(stderr, "bench_flic: cannot write %s\n", out), 1;
  printf("%u %.0f\n", size, fps);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !strcmp(argv[1], "read")) return run_read(argv[2], atof(argv[3]));
  if (argc == 4 && !strcmp(argv[1], "rewrite")) return run_rewrite(argv[2], argv[3]);
  if ((argc == 3 || argc == 4) && !strcmp(argv[1], "make640"))
    return run_make640(argv[2], argc == 4 ? static_cast<uint32_t>(atoi(argv[3])) : 100);
  if (argc == 3 && !strcmp(argv[1], "--callgrind")) return run_callgrind(argv[2]);
  fputs(kUsage, stderr);
  return 2;
}
