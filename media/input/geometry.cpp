// Frame selection, scaled size, placement, rates and output frame counts of the graphics input.
#include "media/input/geometry.h"

#include "util/muldiv.h"
#include "util/numbers.h"

bool gfile_size_ok(int64_t w, int64_t h) {
  if (w < 1 || h < 1 || w > GFILE_MAX_SIDE || h > GFILE_MAX_SIDE) return false;
  // Width is rounded up to a multiple of 4, so 5 × 10 counts as 8 × 10. A 32768 × 32768 picture
  // (2^30 pixels) passes the side check but fails the area check.
  return static_cast<uint64_t>((w + 3) & ~int64_t{3}) * static_cast<uint64_t>(h) <= GFILE_MAX_AREA;
}

GFileSelection gfile_select(uint32_t start, uint32_t end, uint32_t n) {
  // For example, start 0, end 0, n 10 gives {0, 10}. Start 12, end 5, n 10 gives start 10, then
  // end is raised to 10, giving {9, 1}.
  if (start == 0) start = 1;
  if (end == 0) end = 0xffffff;
  if (start > n) start = n;
  if (end > n) end = n;
  if (end < start) end = start;
  // Start can only be 0 here when n is 0.
  if (start == 0) return {0, 0};  // n == 0
  return {start - 1, end - start + 1};
}

namespace {

// One scaled side from its argument (not -1).
int64_t scaled_side(int32_t arg, int32_t source) {
  // For example, with source 640: -1500 gives 500 × 640 / 1000 = 320, and -3 gives 1920. Callers
  // handle -1 before calling this.
  if (arg == 0) return source;
  if (arg < -1000) return (-static_cast<int64_t>(arg) - 1000) * source / 1000;
  if (arg <= -2) return -static_cast<int64_t>(arg) * source;
  return arg;  // positive: that many pixels
}

}  // namespace

bool gfile_scaled_size(int32_t width_arg, int32_t height_arg, int32_t source_w, int32_t source_h, uint32_t flags,
                       int32_t* w, int32_t* h) {
  if (source_w < 1 || source_h < 1) return false;
  int64_t sw, sh;
  if (width_arg == -1 && height_arg == -1) {
    sw = source_w;
    sh = source_h;
  } else if (width_arg == -1) {
    sh = scaled_side(height_arg, source_h);
    // The missing side follows the source aspect. For example, a 640 × 480 source with height 240
    // gives width 240 × 640 / 480 = 320.
    sw = sh < 0 ? sh : static_cast<int64_t>(static_cast<uint64_t>(sh) * static_cast<uint32_t>(source_w) /
                                            static_cast<uint32_t>(source_h));
  } else if (height_arg == -1) {
    sw = scaled_side(width_arg, source_w);
    sh = sw < 0 ? sw : static_cast<int64_t>(static_cast<uint64_t>(sw) * static_cast<uint32_t>(source_h) /
                                            static_cast<uint32_t>(source_w));
  } else {
    sw = scaled_side(width_arg, source_w);
    sh = scaled_side(height_arg, source_h);
  }
  if (flags & GFILE_HALVE_WIDTH) sw /= 2;
  if (flags & GFILE_HALVE_HEIGHT) sh /= 2;
  // Halving a 1-pixel side gives 0, which is raised back to 1.
  if (sw == 0) sw = 1;
  if (sh == 0) sh = 1;
  if (!gfile_size_ok(sw, sh)) return false;
  *w = static_cast<int32_t>(sw);
  *h = static_cast<int32_t>(sh);
  return true;
}

GFileAxis gfile_place_axis(int32_t p, int32_t k, int32_t n) {
  // The end is computed in 64 bits so that p + k cannot overflow.
  const int64_t end = int64_t{p} + k;
  if (p >= 0) {
    // For example, p=10, k=100, n=50 gives {10, 40, 60, 0}. p=-20, k=100, n=50 gives {0, 50, 30,
    // -20}. p=-5, k=10, n=50 gives {0, 5, 0, -5}.
    if (end <= n) return {p, k, 0, 0};
    if (p <= n) return {p, n - p, static_cast<int32_t>(end - n), 0};
    return {p, 0, k, 0};  // wholly right of the picture: the canvas is uncovered
  }
  if (end < 0) return {0, 0, 0, -k};  // wholly left of the picture: the canvas is the border
  if (end <= n) return {0, static_cast<int32_t>(end), 0, p};
  return {0, n, static_cast<int32_t>(end - n), p};
}

void gfile_place(GFILE* g, int32_t w, int32_t h) {
  const GFileAxis ax = gfile_place_axis(g->place.x, g->canvas_width, w);
  const GFileAxis ay = gfile_place_axis(g->place.y, g->canvas_height, h);
  g->place.pic_x = ax.pic;
  g->place.visible_w = ax.visible;
  g->place.right = ax.uncovered;
  g->place.dest_x = ax.dest;
  g->place.pic_y = ay.pic;
  g->place.visible_h = ay.visible;
  g->place.bottom = ay.uncovered;
  g->place.dest_y = ay.dest;
}

GFileRate gfile_rate(uint32_t num, uint32_t den) {
  // For example, 50/2 gives 25/1, and 0/1 gives 15/1.
  if (num == 0 || den == 0) return GFILE_DEFAULT_RATE;
  GCDNums(&num, &den);
  return {num, den};
}

GFileRate gfile_rate_from_period(int32_t code, bool positive_ms) {
  if (code == 0) return GFILE_DEFAULT_RATE;
  const bool ms = (code > 0) == positive_ms;
  // The magnitude is negated in unsigned arithmetic, so INT32_MIN does not overflow.
  const uint32_t magnitude = code > 0 ? static_cast<uint32_t>(code) : 0u - static_cast<uint32_t>(code);
  // For example, with positive_ms true, 40 gives 1000/40, which is 25/1. -4000 gives 100000/4000,
  // which is also 25/1.
  return gfile_rate(ms ? 1000 : 100000, magnitude);
}

namespace {

// Here timing is a/b and out is d/e. For example, timing 25/1, out 50/1 and n=10 give 1 × 10 × 50
// / (1 × 25) = 20.
uint64_t output_count(GFileRate timing, GFileRate out, uint32_t n) {
  // b × n × d / (e × a)
  return mul_div_u64(uint64_t{timing.den} * n, out.num, uint64_t{out.den} * timing.num);
}

}  // namespace

void gfile_set_rates(GFILE* g) {
  const GFileRate file = gfile_rate(g->file_num, g->file_den);
  g->file_num = file.num;
  g->file_den = file.den;
  // A list's members apply the caller's rates themselves; the list passes their frames on one to one.
  static const int32_t kNone[4] = {0, 0, 0, 0};
  const int32_t* r = g->type == GFILE_TYPE_LIST ? kNone : g->rate_args;
  GFileRate timing = file;
  // Rate arguments replace the file rate only when both parts are non-zero.
  if (r[0] != 0 && r[1] != 0) timing = gfile_rate(static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[1]));
  GFileRate out = timing;
  if (r[2] != 0 && r[3] != 0) {
    const GFileRate asked = gfile_rate(static_cast<uint32_t>(r[2]), static_cast<uint32_t>(r[3]));
    // An asked output rate is kept only when it gives at least one frame. For example, timing 25/1
    // with one frame and an asked 1/1 gives 0, so out stays at the timing rate.
    if (output_count(timing, asked, g->frame_count) != 0) out = asked;
  }
  g->timing_num = timing.num;
  g->timing_den = timing.den;
  g->out_num = out.num;
  g->out_den = out.den;
  uint64_t count = output_count(timing, out, g->frame_count);
  if (count < 1) count = 1;
  g->out_count = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
  // The period is in 10-microsecond units and stored negated, the same sign convention
  // gfile_rate_from_period reads with positive_ms true. For example, 25/1 gives 4000, stored as
  // -4000.
  const uint64_t period = mul_div_u64(100000, out.den, out.num);
  g->period = period > INT32_MAX ? -INT32_MAX : -static_cast<int32_t>(period);
}

uint64_t gfile_sources_for_output(const GFILE* g, uint64_t k) {
  // For example, with timing 25/1 and out 50/1, k=3 gives 3 × 25 × 1 / (1 × 50) = 1, so 2 source
  // frames.
  const uint64_t q = mul_div_u64(k * g->timing_num, g->out_den, uint64_t{g->timing_den} * g->out_num);
  // UINT64_MAX is returned as is rather than wrapping to 0.
  return q == UINT64_MAX ? q : q + 1;
}

uint64_t gfile_output_of_source(const GFILE* g, uint64_t i) {
  // For example, with timing 25/1 and out 50/1, i=3 gives 3 × 50 × 1 / (25 × 1) = 6.
  return mul_div_u64(i * g->out_num, g->timing_den, uint64_t{g->timing_num} * g->out_den);
}
