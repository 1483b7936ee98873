// Build-time host program: draws the frames of the player's built-in closing clip (a 208x200 logo
// animation of 25 frames at 71 ms each) into a raw frame file that the host-built vexil then encodes.
// Usage: make_clip_frames OUT.rawb
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/vexil/rawb.h"

namespace {

constexpr uint32_t kWidth = 208, kHeight = 200, kFrames = 25;
constexpr int32_t kRateCode = 7100;  // 10-microsecond units per frame: 71 ms

// Levels a 6-bit palette holds exactly.
uint8_t level(uint32_t v63) { return static_cast<uint8_t>(4 * v63 + (v63 >> 4)); }

// 0: black; 1..63 a blue background ramp; 64..127 the letter's gold ramp; 128..191 the ring's cyan ramp.
void make_palette(uint8_t pal[768]) {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = 0, g = 0, b = 0, k = i & 63;
    if (i >= 1 && i < 64) { r = k / 6; g = k / 4; b = 16 + k * 47 / 63; }
    else if (i >= 64 && i < 128) { r = 32 + k / 2; g = 20 + k * 2 / 3; b = k / 5; }
    else if (i >= 128 && i < 192) { r = k / 3; g = 24 + k * 39 / 63; b = 32 + k / 2; }
    pal[3 * i] = level(r);
    pal[3 * i + 1] = level(g);
    pal[3 * i + 2] = level(b);
  }
}

// Distance from point p to the segment a-b.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  double ex = ax + t * dx - px, ey = ay + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

void draw_frame(uint32_t f, std::vector<uint8_t>& px) {
  const double cx = kWidth / 2.0, cy = kHeight / 2.0;
  const double grow = f < 12 ? f / 12.0 : 1.0;  // the letter grows in, then stays
  const double ring = 20.0 + f * 5.0;            // a ring widens through the whole clip
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t c = static_cast<uint8_t>(1 + (y * 62) / kHeight);
      double rx = x - cx, ry = y - cy;
      double d = std::sqrt(rx * rx + ry * ry);
      if (std::fabs(d - ring) < 3.0) c = static_cast<uint8_t>(128 + 63 - static_cast<int>(std::fabs(d - ring) * 15));
      // The letter V: two strokes meeting at the bottom, scaled by grow.
      double h = 70.0 * grow, w = 50.0 * grow;
      if (grow > 0) {
        double s = std::fmin(segment_distance(x, y, cx - w, cy - h, cx, cy + h),
                             segment_distance(x, y, cx + w, cy - h, cx, cy + h));
        if (s < 9.0 * grow + 1.0) {
          int shine = static_cast<int>((x + y + f * 8) % 64);
          c = static_cast<uint8_t>(64 + (shine < 32 ? 31 + shine : 95 - shine) % 64);
        }
      }
      px[y * kWidth + x] = c;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_clip_frames OUT.rawb\n");
    return 2;
  }
  RawbWriter out;
  uint8_t pal[768];
  make_palette(pal);
  if (!out.open(argv[1], kWidth, kHeight, kRateCode) || !out.put_palette(pal)) {
    std::fprintf(stderr, "make_clip_frames: cannot write %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> px(kWidth * kHeight);
  for (uint32_t f = 0; f < kFrames; ++f) {
    draw_frame(f, px);
    if (!out.put_frame(px.data())) {
      std::fprintf(stderr, "make_clip_frames: cannot write %s\n", argv[1]);
      return 1;
    }
  }
  return out.finish() ? 0 : 1;
}
