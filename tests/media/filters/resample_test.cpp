// The resampler: kernels, contribution tables, corner alignment, and the fast path against its plain
// twin on odd sizes, every depth and bottom-up sources, with sentinels around the destination.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "media/filters/test_pictures.h"
#include "media/filters/resample.h"

using filtertest::Destination;
using filtertest::OwnedPicture;

namespace {

// Lets unique_ptr free each resampler through FilterResamplerDestroy, even when an ASSERT leaves
// the test early.
struct ResamplerDeleter {
  void operator()(FilterResampler* r) const { FilterResamplerDestroy(r); }
};
using Resampler = std::unique_ptr<FilterResampler, ResamplerDeleter>;

// Builds a resampler from sw × sh to dw × dh with kernel kind; the pointer holds null when
// creation fails, as with the zero width in the last test.
Resampler make(int32_t kind, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  return Resampler(FilterResamplerCreate(kind, sw, sh, dw, dh));
}

}  // namespace

// Each kernel is checked at a few offsets in source samples; the box counts +0.5 but not -0.5, so
// a point exactly halfway between two samples goes to one of them only.
TEST(FilterKernels, ValuesAtKnotsAndSupports) {
  struct Case {
    int32_t kind;
    double x, value;
  } cases[] = {
      {FILTER_CUBIC, 0, 8.0 / 9}, {FILTER_CUBIC, 1, 1.0 / 18}, {FILTER_CUBIC, -1, 1.0 / 18},
      {FILTER_CUBIC, 2, 0},       {FILTER_CUBIC, 0.5, 7.0 / 48 - 0.5 + 8.0 / 9},
      {FILTER_TRIANGLE, 0, 1},    {FILTER_TRIANGLE, 0.25, 0.75}, {FILTER_TRIANGLE, -1, 0},
      {FILTER_BOX, 0.5, 1},       {FILTER_BOX, -0.5, 0},         {FILTER_BOX, 0, 1},
  };
  for (const Case& c : cases) EXPECT_NEAR(FilterKernel(c.kind, c.x), c.value, 1e-12) << c.kind << " at " << c.x;
  // The support is the distance beyond which a kernel is zero: two samples each way for the cubic,
  // one for the triangle, half for the box.
  EXPECT_EQ(FilterSupport(FILTER_CUBIC), 2.0);
  EXPECT_EQ(FilterSupport(FILTER_TRIANGLE), 1.0);
  EXPECT_EQ(FilterSupport(FILTER_BOX), 0.5);
  // The cubic pieces meet at 1 without a step.
  EXPECT_NEAR(FilterKernel(FILTER_CUBIC, 1 - 1e-9), FilterKernel(FILTER_CUBIC, 1 + 1e-9), 1e-7);
}

// Table 0 holds one entry per destination pixel across a one-row picture; entry i keeps count[i]
// source indices and weights starting at i * room, so room is the fixed stride between entries.
TEST(FilterTaps, IndicesInRangeWeightsNormalisedRoomFitsEveryPosition) {
  const int32_t sizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {2, 3}, {7, 3}, {3, 7}, {640, 320},
                              {320, 640}, {97, 13}, {13, 97}, {100, 99}, {2, 1000}};
  for (int32_t kind : {FILTER_CUBIC, FILTER_TRIANGLE, FILTER_BOX})
    for (auto& s : sizes) {
      Resampler r = make(kind, s[0], 1, s[1], 1);
      ASSERT_TRUE(r);
      FilterTaps t = FilterResamplerTaps(r.get(), 0);
      ASSERT_EQ(t.size, s[1]);
      int32_t widest = 0;
      for (int32_t i = 0; i < t.size; ++i) {
        ASSERT_GE(t.count[i], 1);
        widest = std::max(widest, t.count[i]);
        double sum = 0;
        for (int32_t k = 0; k < t.count[i]; ++k) {
          ASSERT_GE(t.index[i * t.room + k], 0);
          ASSERT_LT(t.index[i * t.room + k], s[0]);
          sum += t.weight[i * t.room + k];
        }
        // Weights summing to 1 are what keep a flat picture flat, as FlatPicturesStayFlat checks.
        EXPECT_NEAR(sum, 1.0, 1e-12) << kind << ": " << s[0] << " to " << s[1] << ", position " << i;
      }
      // Room equals the widest entry, so the stride is never larger than some entry needs.
      EXPECT_EQ(widest, t.room) << kind << ": " << s[0] << " to " << s[1];
    }
}

TEST(FilterTaps, MirrorAboutTheEdgeSampleWithoutRepeatingIt) {
  // Enlarging 4 samples to 7 with the cubic kernel: position 0 sits on sample 0 and reaches -2..2,
  // mirrored to 2, 1, 0, 1, 2.
  Resampler r = make(FILTER_CUBIC, 4, 1, 7, 1);
  FilterTaps t = FilterResamplerTaps(r.get(), 0);
  ASSERT_EQ(t.count[0], 5);
  const int32_t first[] = {2, 1, 0, 1, 2};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(t.index[k], first[k]);
  // The last position sits on sample 3 and reaches 1 to 5; samples 4 and 5 mirror back to 2 and 1.
  const int32_t last[] = {1, 2, 3, 2, 1};
  ASSERT_EQ(t.count[6], 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(t.index[6 * t.room + k], last[k]);
}

// With corners aligned, destination pixels 0 and 2 fall on source samples 0 and 1, and pixel 1
// falls at 0.5, where each channel is the average, e.g. (0x40 + 0x60) / 2 = 0x50.
TEST(FilterResample, CornerAlignedTwoPixelsToThree) {
  for (int32_t kind : {FILTER_CUBIC, FILTER_TRIANGLE, FILTER_BOX}) {
    OwnedPicture src(2, 1, 32);
    src.set(0, 0, 0x10204060);
    src.set(1, 0, 0x30406080);
    Resampler r = make(kind, 2, 1, 3, 1);
    Destination d(3, 1);
    ASSERT_TRUE(FilterResamplerApply(r.get(), src.view, d.data(), d.pitch));
    // The cubic kernel does not interpolate (it weighs a sample's neighbours 1/18 each), so only the
    // other two give the end samples back; all but the box put the middle exactly between them.
    if (kind != FILTER_CUBIC) {
      EXPECT_EQ(d.pixel(0, 0), 0x10204060u) << kind;
      EXPECT_EQ(d.pixel(2, 0), 0x30406080u) << kind;
    }
    if (kind != FILTER_BOX) {
      EXPECT_EQ(d.pixel(1, 0), 0x20305070u) << kind;
    }
    // Three 32-bit pixels fill 12 bytes of each row; the 8 slack bytes and both margins must still
    // hold the sentinel.
    EXPECT_TRUE(d.untouched_outside());
  }
}

TEST(FilterResample, FlatPicturesStayFlat) {
  OwnedPicture src(37, 23, 24);
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x) src.set(x, y, 0x00C08040);
  for (int32_t kind : {FILTER_CUBIC, FILTER_TRIANGLE, FILTER_BOX}) {
    // Shrinks across (37 to 11) while enlarging down (23 to 50), so both directions of each kernel
    // meet one flat colour.
    Resampler r = make(kind, 37, 23, 11, 50);
    Destination d(11, 50);
    ASSERT_TRUE(FilterResamplerApply(r.get(), src.view, d.data(), d.pitch));
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 11; ++x) ASSERT_EQ(d.pixel(x, y), 0x00C08040u) << kind;
  }
}

TEST(FilterResample, FastMatchesReferenceOnOddSizesAndEveryDepth) {
  std::mt19937 rng(11);
  const int32_t sizes[][4] = {{17, 9, 5, 13}, {5, 13, 17, 9}, {31, 1, 7, 3}, {1, 7, 9, 1}, {64, 48, 23, 17},
                              {9, 9, 9, 9},   {2, 2, 1, 1}};
  for (int32_t kind : {FILTER_CUBIC, FILTER_TRIANGLE, FILTER_BOX})
    for (int bits : {8, 16, 24, 32})
      for (auto& s : sizes) {
        // Sources of odd width are stored bottom-up, so the negative pitch is read by both paths.
        OwnedPicture src(s[0], s[1], bits, (s[0] & 1) != 0);
        src.fill_random(&rng);
        Resampler r = make(kind, s[0], s[1], s[2], s[3]);
        ASSERT_TRUE(r);
        Destination fast(s[2], s[3]), ref(s[2], s[3]);
        ASSERT_TRUE(FilterResamplerApply(r.get(), src.view, fast.data(), fast.pitch));
        ASSERT_TRUE(FilterResamplerApplyReference(r.get(), src.view, ref.data(), ref.pitch));
        EXPECT_TRUE(fast.untouched_outside()) << kind << " " << bits;
        EXPECT_TRUE(ref.untouched_outside()) << kind << " " << bits;
        // Floats against doubles: only a value within a hair of .5 may round the other way.
        EXPECT_LE(fast.max_difference(ref), 1) << kind << " " << bits << ": " << s[0] << "x" << s[1];
      }
}

TEST(FilterResample, RefusesASourceOfAnotherSizeOrDepth) {
  Resampler r = make(FILTER_CUBIC, 4, 4, 2, 2);
  OwnedPicture wrong(5, 4, 32), depth(4, 4, 4 * 8 / 8);
  depth.view.bits = 4;
  Destination d(2, 2);
  EXPECT_FALSE(FilterResamplerApply(r.get(), wrong.view, d.data(), d.pitch));
  EXPECT_FALSE(FilterResamplerApply(r.get(), depth.view, d.data(), d.pitch));
  EXPECT_TRUE(d.untouched_outside());
  // 0xA5A5A5A5 is the sentinel in all four bytes: a refused source leaves even the rectangle
  // unwritten.
  EXPECT_EQ(d.pixel(0, 0), 0xA5A5A5A5u);
  // A zero source width yields no resampler at all.
  EXPECT_EQ(FilterResamplerCreate(FILTER_CUBIC, 0, 4, 2, 2), nullptr);
}
