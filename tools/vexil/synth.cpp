// Synthetic frame sequences for demos, benchmarks and tests: noise, a sprite animation, a still picture.
#include "tools/vexil/synth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/vexil/commands.h"
#include "tools/vexil/rawb.h"

namespace {
// A small deterministic generator, so files repeat across machines.
struct Lcg {
  // State of the generator, seeded straight from the seed argument; a seed of 0 also gives a
  // usable sequence.
  uint32_t s;
  uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^32, which gives the linear congruential step.
    s = s * 1664525u + 1013904223u;
    // The low bits of a power-of-two-modulus generator have short periods, so they are dropped;
    // callers that cast to uint8_t get bits 8..15 of the state.
    return s >> 8;
  }
};

// Levels a 6-bit palette can hold exactly: 4v + (v >> 4).
uint8_t level6(uint32_t v) { return static_cast<uint8_t>(4 * (v & 63) + ((v & 63) >> 4)); }

// Fills 256 RGB triples (768 bytes); shift rotates red and green so each later palette differs.
// For entry 0 with shift 0, red and green are 0 and blue is level6(63) = 252 + 3 = 255.
void make_palette(uint8_t* pal, uint32_t shift) {
  for (uint32_t i = 0; i < 256; ++i) {
    pal[3 * i + 0] = level6((i + shift) * 1);
    pal[3 * i + 1] = level6((i >> 2) + shift);
    pal[3 * i + 2] = level6(63 - (i & 63));
  }
}

// A 16x16 checkerboard: one set of squares is a fixed 120, the other a vertical ramp 40 + y*64/h
// that runs from 40 to 103 because (h-1)*64/h is at most 63.
void draw_background(std::vector<uint8_t>& px, uint32_t w, uint32_t h) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) px[y * w + x] = static_cast<uint8_t>(((x / 16) + (y / 16)) % 2 ? 40 + y * 64 / h : 120);
}

// Coordinates may be negative or run past the edges; each pixel is clipped on its own, so partly
// visible boxes are drawn correctly.
void draw_box(std::vector<uint8_t>& px, uint32_t w, uint32_t h, int bx, int by, int bw, int bh, uint8_t c,
              bool striped) {
  for (int y = by; y < by + bh; ++y) {
    if (y < 0 || y >= static_cast<int>(h)) continue;
    for (int x = bx; x < bx + bw; ++x) {
      if (x < 0 || x >= static_cast<int>(w)) continue;
      // Striped boxes add 0..6 to c: at x - bx = 7 and y - by = 11 the offset is (2 + 2) % 7 = 4.
      px[y * w + x] = striped ? static_cast<uint8_t>(c + ((x - bx) / 3 + (y - by) / 5) % 7) : c;
    }
  }
}
}  // namespace

bool synth_kind_from_name(const std::string& name, SynthKind* kind) {
  if (name == "noise") *kind = SYNTH_NOISE;
  else if (name == "animation") *kind = SYNTH_ANIMATION;
  else if (name == "still") *kind = SYNTH_STILL;
  else return false;
  return true;
}

bool synth_write_rawb(const std::string& path, SynthKind kind, uint32_t width, uint32_t height,
                      uint32_t frames, int32_t rate_code, uint32_t seed) {
  // The first palette is written after open and before any frame.
  RawbWriter out;
  if (!out.open(path, width, height, rate_code)) return false;
  Lcg rng{seed};
  uint8_t pal[768];
  make_palette(pal, 0);
  if (!out.put_palette(pal)) return false;
  // The background is drawn once and copied into px for the animated and still kinds.
  std::vector<uint8_t> bg(static_cast<size_t>(width) * height), px;
  draw_background(bg, width, height);
  for (uint32_t f = 0; f < frames; ++f) {
    switch (kind) {
      case SYNTH_NOISE:
        px.resize(bg.size());
        // The generator is used only here, so the seed changes only noise files.
        for (auto& p : px) p = static_cast<uint8_t>(rng.next());
        break;
      case SYNTH_ANIMATION: {
        px = bg;
        for (int s = 0; s < 6; ++s) {
          // Six sprites, each 3 pixels wider than the previous one.
          int size = static_cast<int>(width / 10) + s * 3;
          // Sprite s moves 3 + s pixels per frame from an offset of s*width/6 and wraps, entering
          // again from -size. For width 320, s = 0, f = 0: size 32 and x = 0 % 352 - 32 = -32,
          // just off the left edge.
          int x = static_cast<int>((f * (3 + s) + s * width / 6) % (width + size)) - size;
          // Each sprite sits in its own eighth of the height and bobs down by up to height/8
          // before wrapping into the image.
          int y = static_cast<int>((height / 8) * (s + 1) + (f * (s + 1)) % (height / 8 + 1)) % static_cast<int>(height);
          draw_box(px, width, height, x, y, size, size * 2 / 3 + 4, static_cast<uint8_t>(160 + s * 12), s % 2 == 0);
        }
        // Every 40th frame (never frame 0) gets a new palette shifted by f/40, written before that
        // frame.
        if (f > 0 && f % 40 == 0) {
          make_palette(pal, f / 40);
          if (!out.put_palette(pal)) return false;
        }
        break;
      }
      case SYNTH_STILL:
        px = bg;
        // The 8x8 box blinks in 12-frame phases: hidden for frames 0..11, shown for 12..23, and so
        // on.
        if ((f / 12) % 2) draw_box(px, width, height, width / 2, height / 2, 8, 8, 250, false);
        break;
    }
    if (!out.put_frame(px.data())) return false;
  }
  return out.finish();
}

const char VEXIL_SYNTH_USAGE[] =
    "usage: vexil synth noise|animation|still WIDTH HEIGHT FRAMES OUT.rawb [--fps N] [--seed N]\n"
    "  writes test frames as a raw frame file (sizes multiples of 4, 1..100000 frames)\n"
    "  --fps N   frames per second, 1..1000 (default 25)\n"
    "  --seed N  picks the random content (default 1); the same arguments give the same file\n";

int vexil_synth_main(int argc, char** argv) {
  if (argc < 6) {
    fputs(VEXIL_SYNTH_USAGE, stderr);
    return 2;
  }
  SynthKind kind;
  if (!synth_kind_from_name(argv[1], &kind)) {
    fprintf(stderr, "vexil: unknown kind '%s' (noise, animation or still)\n", argv[1]);
    return 2;
  }
  // Unparsable numbers become 0 and are rejected by the range check below.
  long w = strtol(argv[2], nullptr, 10), h = strtol(argv[3], nullptr, 10), n = strtol(argv[4], nullptr, 10);
  long fps = 25, seed = 1;
  // Options are read from argv[6] in pairs; unknown names and a final name without a value are
  // ignored.
  for (int i = 6; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--fps")) fps = strtol(argv[i + 1], nullptr, 10);
    else if (!strcmp(argv[i], "--seed")) seed = strtol(argv[i + 1], nullptr, 10);
  }
  if (w < 4 || h < 4 || w > static_cast<long>(RAWB_MAX_SIDE) || h > static_cast<long>(RAWB_MAX_SIDE) ||
      w % 4 || h % 4 || n < 1 || n > 100000 || fps < 1 || fps > 1000) {
    fprintf(stderr, "vexil: size must be multiples of 4 up to %u, frames 1..100000, fps 1..1000\n",
            RAWB_MAX_SIDE);
    return 2;
  }
  // The rate code is 100000/fps in 10-microsecond units: 25 fps gives 4000 (40 ms), 1000 fps gives
  // 100; a negative seed wraps modulo 2^32.
  if (!synth_write_rawb(argv[5], kind, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                        static_cast<uint32_t>(n), static_cast<int32_t>(100000 / fps),
                        static_cast<uint32_t>(seed))) {
    fprintf(stderr, "vexil: cannot write %s\n", argv[5]);
    return 1;
  }
  return 0;
}
