// The arithmetic of the graphics input: selection, scaled size, placement, rates, and the 128-bit
// mul-div it rests on.
#include <gtest/gtest.h>

#include <cstring>

#include "media/input/geometry.h"
#include "util/muldiv.h"

namespace {

TEST(MulDiv, ExactThroughTheFullProduct) {
  struct Case {
    uint64_t a, b, c, want;
  } cases[] = {
      {0, 5, 7, 0},
      {10, 10, 3, 33},
      {UINT64_MAX, 2, 4, UINT64_MAX / 2},
      {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
      {uint64_t{1} << 63, 4, 8, uint64_t{1} << 62},
      {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX},
      {UINT64_MAX, 3, 2, UINT64_MAX},  // quotient beyond 64 bits saturates
      {5, 5, 0, UINT64_MAX},           // no divisor
      {123456789012345ull, 987654321ull, 1000000007ull, 121932630271299ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, mul_div_u64(c.a, c.b, c.c)) << c.a << "*" << c.b << "/" << c.c;
    EXPECT_EQ(c.want, mul_div_u64_limbs(c.a, c.b, c.c)) << c.a << "*" << c.b << "/" << c.c;
  }
}

TEST(MulDiv, LimbsMatchTheWideProductOnRandomValues) {
  uint64_t s = 88172645463325252ull;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const uint64_t a = next() >> (next() % 64), b = next() >> (next() % 64), c = (next() >> (next() % 64)) | 1;
    ASSERT_EQ(mul_div_u64(a, b, c), mul_div_u64_limbs(a, b, c)) << a << "*" << b << "/" << c;
  }
}

TEST(Selection, StartAndEndAreClippedAndOrdered) {
  struct Case {
    uint32_t start, end, n, first, count;
  } cases[] = {
      {0, 0, 100, 0, 100},    // all
      {10, 20, 100, 9, 11},
      {150, 0, 100, 99, 1},   // a start past the end selects the last frame
      {10, 5, 100, 9, 1},     // the end is raised to the start
      {1, 1, 1, 0, 1},
      {0xffffffffu, 3, 4, 3, 1},
  };
  for (const Case& c : cases) {
    GFileSelection s = gfile_select(c.start, c.end, c.n);
    EXPECT_EQ(c.first, s.first) << c.start << "-" << c.end;
    EXPECT_EQ(c.count, s.count) << c.start << "-" << c.end;
  }
}

TEST(ScaledSize, EveryEncodingOfTheArguments) {
  struct Case {
    int32_t w_arg, h_arg;
    uint32_t flags;
    int32_t w, h;
  } cases[] = {
      {0, 0, 0, 640, 480},
      {-1, -1, 0, 640, 480},
      {-1, 240, 0, 320, 240},          // width from the height by the aspect ratio
      {320, -1, 0, 320, 240},
      {-2, 0, 0, 1280, 480},           // twice
      {-1500, 0, 0, 320, 480},         // (1500 - 1000) per mille
      {-3000, -1250, 0, 1280, 120},    // 2000 and 250 per mille
      {-1, -2, 0, 1280, 960},          // the aspect ratio of a doubled height
      {0, 0, GFILE_HALVE_WIDTH, 320, 480},
      {0, 0, GFILE_HALVE_HEIGHT | GFILE_HALVE_WIDTH, 320, 240},
      {1, 1, GFILE_HALVE_HEIGHT | GFILE_HALVE_WIDTH, 1, 1},  // halving to 0 gives 1
      {-1001, 0, 0, 1, 480},           // 1 per mille of 640 is 0, which becomes 1
  };
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(gfile_scaled_size(c.w_arg, c.h_arg, 640, 480, c.flags, &w, &h)) << c.w_arg << "," << c.h_arg;
    EXPECT_EQ(c.w, w) << c.w_arg << "," << c.h_arg;
    EXPECT_EQ(c.h, h) << c.w_arg << "," << c.h_arg;
  }
}

TEST(ScaledSize, SizesBeyondTheBuffersAreRefused) {
  int32_t w, h;
  EXPECT_FALSE(gfile_scaled_size(-1000, -1000, 640, 480, 0, &w, &h));  // 640000 wide
  EXPECT_FALSE(gfile_scaled_size(40000, 10, 640, 480, 0, &w, &h));
  EXPECT_FALSE(gfile_scaled_size(20000, 20000, 640, 480, 0, &w, &h));  // area
  EXPECT_FALSE(gfile_scaled_size(-5, 0, 640, 480, 0, &w, &h) && w < 0);
  EXPECT_FALSE(gfile_scaled_size(0, 0, 0, 480, 0, &w, &h));
  EXPECT_TRUE(gfile_scaled_size(-2147483647 - 1, 0, 640, 480, 0, &w, &h) == false);
  EXPECT_TRUE(gfile_size_ok(32768, 8192));
  EXPECT_FALSE(gfile_size_ok(32768, 8193));
}

TEST(Placement, TheSixCasesOfAnAxis) {
  // Picture 100 wide.
  struct Case {
    int32_t p, k;
    GFileAxis want;
  } cases[] = {
      {10, 50, {10, 50, 0, 0}},      // inside
      {80, 50, {80, 20, 30, 0}},     // runs past the right edge
      {120, 50, {120, 0, 50, 0}},    // wholly right of the picture: all uncovered
      {-60, 50, {0, 0, 0, -50}},     // wholly left: all border
      {-10, 50, {0, 40, 0, -10}},    // border on the left
      {-10, 200, {0, 100, 90, -10}}, // border on both sides
      {-10, 100, {0, 90, 0, -10}},   // x = -10 with the canvas as wide: shifted 10 right
      {100, 50, {100, 0, 50, 0}},
  };
  for (const Case& c : cases) {
    GFileAxis a = gfile_place_axis(c.p, c.k, 100);
    EXPECT_EQ(c.want.pic, a.pic) << c.p << "," << c.k;
    EXPECT_EQ(c.want.visible, a.visible) << c.p << "," << c.k;
    EXPECT_EQ(c.want.uncovered, a.uncovered) << c.p << "," << c.k;
    EXPECT_EQ(c.want.dest, a.dest) << c.p << "," << c.k;
    EXPECT_EQ(c.k, -a.dest + a.visible + a.uncovered) << c.p << "," << c.k;
  }
}

GFILE rates(uint32_t file_num, uint32_t file_den, uint32_t n, int32_t t_num, int32_t t_den, int32_t o_num,
            int32_t o_den) {
  GFILE g;
  std::memset(&g, 0, sizeof g);
  g.file_num = file_num;
  g.file_den = file_den;
  g.frame_count = n;
  g.rate_args[0] = t_num;
  g.rate_args[1] = t_den;
  g.rate_args[2] = o_num;
  g.rate_args[3] = o_den;
  gfile_set_rates(&g);
  return g;
}

TEST(Rates, TimingOutputCountAndPeriod) {
  struct Case {
    uint32_t file_num, file_den, n;
    int32_t t_num, t_den, o_num, o_den;
    uint32_t timing_num, timing_den, out_num, out_den, count;
    int32_t period;
  } cases[] = {
      {30, 1, 100, 0, 0, 15, 1, 30, 1, 15, 1, 50, -6666},
      {60, 2, 100, 0, 0, 0, 0, 30, 1, 30, 1, 100, -3333},     // reduced
      {15, 1, 1, 0, 0, 30, 1, 15, 1, 30, 1, 2, -3333},        // a still at 30/1
      {30, 1, 10, 25, 1, 0, 0, 25, 1, 25, 1, 10, -4000},      // timing override
      {30, 1, 10, 0, 0, 1, 1000, 30, 1, 30, 1, 10, -3333},    // a pair giving no frame is ignored
      {0, 0, 10, 0, 0, 0, 0, 15, 1, 15, 1, 10, -6666},        // no file rate: 15/1
      {30000, 1001, 3, 0, 0, 0, 0, 30000, 1001, 30000, 1001, 3, -3336},
  };
  for (const Case& c : cases) {
    GFILE g = rates(c.file_num, c.file_den, c.n, c.t_num, c.t_den, c.o_num, c.o_den);
    EXPECT_EQ(c.timing_num, g.timing_num);
    EXPECT_EQ(c.timing_den, g.timing_den);
    EXPECT_EQ(c.out_num, g.out_num);
    EXPECT_EQ(c.out_den, g.out_den);
    EXPECT_EQ(c.count, g.out_count) << c.file_num << "/" << c.file_den;
    EXPECT_EQ(c.period, g.period) << c.file_num << "/" << c.file_den;
  }
}

TEST(Rates, StepsBetweenSourceAndOutputFrames) {
  GFILE g = rates(30, 1, 100, 0, 0, 15, 1);
  for (uint64_t k = 0; k < 50; ++k) EXPECT_EQ(2 * k + 1, gfile_sources_for_output(&g, k));
  EXPECT_EQ(25u, gfile_output_of_source(&g, 50));
  // Huge counts do not overflow: this output pair gives no frame, so the timing rate is kept.
  GFILE big = rates(0xffffffffu, 1, 0xffffffffu, 0, 0, 1, 0xffffffffu);
  EXPECT_EQ(0xffffffffu, big.out_count);
  EXPECT_GE(gfile_sources_for_output(&big, 0xffffffffu), 1u);
}

TEST(Rates, PeriodCodes) {
  struct Case {
    int32_t code;
    bool positive_ms;
    uint32_t num, den;
  } cases[] = {
      {40, true, 25, 1},     {-4000, true, 25, 1},     {0, true, 15, 1},
      {3333, false, 100000, 3333}, {-40, false, 25, 1},    {0, false, 15, 1},
      {-2147483647 - 1, true, 3125, 67108864},
  };
  for (const Case& c : cases) {
    GFileRate r = gfile_rate_from_period(c.code, c.positive_ms);
    EXPECT_EQ(c.num, r.num) << c.code;
    EXPECT_EQ(c.den, r.den) << c.code;
  }
}

}  // namespace
