// Deinterlacing, point filters, median and dither: rules on small hand-made pictures, and each fast
// step against its plain twin on random odd-sized pictures of every depth with sentinels around.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "media/filters/test_pictures.h"
#include "media/filters/steps.h"

using filtertest::Destination;
using filtertest::OwnedPicture;

namespace {

std::vector<uint32_t> scratch_for(int32_t width) { return std::vector<uint32_t>(FILTER_SCRATCH_ROWS * width); }

// A picture whose row y is filled with colour rows[y].
OwnedPicture striped(int32_t width, const std::vector<uint32_t>& rows) {
  OwnedPicture p(width, static_cast<int32_t>(rows.size()), 32);
  for (size_t y = 0; y < rows.size(); ++y)
    for (int32_t x = 0; x < width; ++x) p.set(x, static_cast<int32_t>(y), rows[y]);
  return p;
}

std::vector<uint32_t> column(const Destination& d, int32_t x = 0) {
  std::vector<uint32_t> v;
  for (int32_t y = 0; y < d.height; ++y) v.push_back(d.pixel(x, y));
  return v;
}

// A picture of gentle noise around a mid grey, so that many neighbourhoods fall in the dither's range.
void fill_smooth(OwnedPicture* p, std::mt19937* rng) {
  for (auto& b : p->palette) b = static_cast<uint8_t>(100 + (*rng)() % 6);
  for (int32_t y = 0; y < p->view.height; ++y)
    for (int32_t x = 0; x < p->view.width; ++x) {
      const uint32_t base = (*rng)() % 4 == 0 ? 20 : 100;  // some dark patches
      uint32_t v = (*rng)() & 0xFF000000u;
      for (int s = 0; s < 24; s += 8) v |= (base + (*rng)() % 6) << s;
      p->set(x, y, p->view.bits == 8 ? (*rng)() % 256 : v);
    }
}

}  // namespace

TEST(FilterDeinterlace, KeptFieldsAveragesAndTheCopiedLastRow) {
  const uint32_t a = 0x10101010, b = 0x20202020, c = 0x40404040, d = 0x80808080, e = 0xF0F0F0F0;
  struct Case {
    int32_t mode;
    std::vector<uint32_t> in, out;
  } cases[] = {
      // Field 2 of 4 rows: row 1, the average of rows 1 and 3, row 3, a copy of the row above.
      {2, {a, b, c, d}, {b, 0x50505050, d, d}},
      {1, {a, b, c, d}, {a, 0x28282828, c, c}},
      {1, {a, b, c, d, e}, {a, 0x28282828, c, 0x98989898, e}},
      {2, {a, b, c, d, e}, {b, 0x50505050, d, d, d}},
      // Blended: 3/4 of the kept row and 1/4 of its partner in the other field.
      {9, {a, b, c, d}, {0x14141414, 0x32323232, 0x50505050, 0x50505050}},
      {10, {a, b, c, d}, {0x1C1C1C1C, 0x46464646, 0x70707070, 0x70707070}},
      {1, {a}, {a}},
  };
  for (const Case& k : cases) {
    OwnedPicture src = striped(3, k.in);
    Destination out(3, static_cast<int32_t>(k.in.size()));
    auto scratch = scratch_for(3);
    FilterDeinterlace(src.view, k.mode, out.data(), out.pitch, scratch.data());
    EXPECT_EQ(column(out, 1), k.out) << "mode " << k.mode << ", " << k.in.size() << " rows";
    EXPECT_TRUE(out.untouched_outside());
  }
}

TEST(FilterPoint, RulesOnSingleChannels) {
  struct Case {
    FilterPointSettings s;
    uint32_t in, out;
  } cases[] = {
      {{1.0f, 0, 0, 200}, 0x7F406090, 0x7F80C0FF},    // brightness 200 doubles and clamps; alpha kept
      {{1.0f, 0, 0, 50}, 0x00406091, 0x00203048},
      {{1.0f, 0, 128, 100}, 0x00807E00, 0x00FF0000},  // levels 128: 0 or 255
      {{1.0f, 0, 64, 100}, 0x0040BF80, 0x0000FF80},   // (128 - 64) * 255 / 127 = 128
      {{1.0f, 40, 0, 100}, 0x11282010, 0x11000000},   // all channels at most 40: black, alpha kept
      {{1.0f, 40, 0, 100}, 0x00292010, 0x00292010},
      {{2.0f, 0, 0, 100}, 0x0080FF00, 0x0040FF00},    // round(255 * (128/255)^2) = 64
      {{0.5f, 0, 0, 100}, 0x00400000, 0x00800000},    // round(255 * sqrt(64/255)) = 128
  };
  for (const Case& k : cases) {
    OwnedPicture src(1, 1, 32);
    src.set(0, 0, k.in);
    Destination fast(1, 1), ref(1, 1);
    auto scratch = scratch_for(1);
    FilterPoint(src.view, k.s, fast.data(), fast.pitch, scratch.data());
    FilterPointReference(src.view, k.s, ref.data(), ref.pitch);
    EXPECT_EQ(fast.pixel(0, 0), k.out) << std::hex << k.in;
    EXPECT_EQ(ref.pixel(0, 0), k.out) << std::hex << k.in;
  }
  EXPECT_FALSE(FilterPointActive({1.0f, 0, 0, 100}));
  EXPECT_FALSE(FilterPointActive({1.00005f, 0, 0, 100}));
  EXPECT_TRUE(FilterPointActive({1.001f, 0, 0, 100}));
}

TEST(FilterPoint, FastMatchesReference) {
  std::mt19937 rng(3);
  const FilterPointSettings settings[] = {{1.7f, 30, 20, 90}, {0.4f, 0, 0, 100}, {1.0f, -5, -40, 130},
                                          {1.0f, 255, 0, 100}, {3.0f, 10, 128, -20}};
  for (const auto& s : settings)
    for (int bits : {8, 16, 24, 32}) {
      OwnedPicture src(19, 7, bits, true);
      src.fill_random(&rng);
      Destination fast(19, 7), ref(19, 7);
      auto scratch = scratch_for(19);
      FilterPoint(src.view, s, fast.data(), fast.pitch, scratch.data());
      FilterPointReference(src.view, s, ref.data(), ref.pitch);
      EXPECT_EQ(fast.max_difference(ref), 0) << bits;
      EXPECT_TRUE(fast.untouched_outside());
    }
}

TEST(FilterMedian, RemovesIsolatedSpotsAndCopiesTheBorder) {
  OwnedPicture src(5, 4, 32);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) src.set(x, y, 0x40404040);
  src.set(2, 1, 0xFFFFFFFF);  // a spot inside
  src.set(0, 0, 0x00000000);  // a spot on the border
  Destination out(5, 4);
  auto scratch = scratch_for(5);
  FilterMedian(src.view, out.data(), out.pitch, scratch.data());
  EXPECT_EQ(out.pixel(2, 1), 0x40404040u);
  EXPECT_EQ(out.pixel(0, 0), 0u);
  EXPECT_EQ(out.pixel(1, 1), 0x40404040u);  // the border spot is one of nine
  EXPECT_TRUE(out.untouched_outside());
}

TEST(FilterMedian, FastMatchesReference) {
  std::mt19937 rng(5);
  const int32_t sizes[][2] = {{1, 1}, {2, 9}, {9, 2}, {3, 3}, {17, 11}, {4, 33}};
  for (int bits : {8, 16, 24, 32})
    for (auto& s : sizes) {
      OwnedPicture src(s[0], s[1], bits, (s[1] & 1) != 0);
      src.fill_random(&rng);
      Destination fast(s[0], s[1]), ref(s[0], s[1]);
      auto scratch = scratch_for(s[0]);
      FilterMedian(src.view, fast.data(), fast.pitch, scratch.data());
      FilterMedianReference(src.view, ref.data(), ref.pitch);
      EXPECT_EQ(fast.max_difference(ref), 0) << bits << ": " << s[0] << "x" << s[1];
      EXPECT_TRUE(fast.untouched_outside());
    }
}

TEST(FilterDither, FlatEdgesAndDarkAreasAreLeftAlone) {
  struct Case {
    const char* what;
    uint32_t left, right;  // colours of the left and right halves
    bool dithered;
  } cases[] = {
      {"flat", 0x00777777, 0x00777777, false},
      {"hard edge", 0x00707070, 0x00808080, false},      // range 48
      {"dark ramp", 0x00101010, 0x00121416, false},      // range 12 but every channel below 32
      {"gentle ramp", 0x00707070, 0x00727476, true},     // range 12
      {"too gentle", 0x00707070, 0x00717170, false},     // range 2
  };
  for (const Case& k : cases) {
    OwnedPicture src(6, 5, 32);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6; ++x) src.set(x, y, x < 3 ? k.left : k.right);
    Destination out(6, 5, 3), ref(6, 5, 3);
    auto scratch = scratch_for(6);
    FilterDither(src.view, out.data(), out.pitch, scratch.data());
    FilterDitherReference(src.view, ref.data(), ref.pitch);
    bool changed = false;
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6; ++x) changed |= out.pixel(x, y) != (FilterReadPixel(src.view, y, x) & 0xFFFFFF);
    EXPECT_EQ(changed, k.dithered) << k.what;
    EXPECT_EQ(out.max_difference(ref), 0) << k.what;
  }
}

TEST(FilterDither, LevelsStepByTheTable) {
  // Pixel (1, 1) is the first dithered one: the position is 56 stepped once for row 1, 63, whose
  // threshold is 5. Its ranges add up to 3 + 5 + 6 = 14. A channel goes up a level when its low 4 bits
  // are above the threshold: 0x73 and 0x75 go down to 0x70, 0x76 up to 0x80.
  OwnedPicture src(3, 3, 32);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) src.set(x, y, 0x00707070);
  src.set(1, 1, 0x00737576);
  Destination out(3, 3, 3);
  auto scratch = scratch_for(3);
  FilterDither(src.view, out.data(), out.pitch, scratch.data());
  EXPECT_EQ(kFilterDitherTable[63], 5);
  EXPECT_EQ(out.pixel(1, 1), 0x00707080u);
}

TEST(FilterDither, FastMatchesReference) {
  std::mt19937 rng(9);
  const int32_t sizes[][2] = {{1, 1}, {2, 5}, {5, 2}, {3, 3}, {23, 17}, {40, 3}};
  for (int bits : {8, 16, 24, 32})
    for (auto& s : sizes) {
      OwnedPicture src(s[0], s[1], bits, true);
      fill_smooth(&src, &rng);
      Destination fast(s[0], s[1], 3), ref(s[0], s[1], 3);
      auto scratch = scratch_for(s[0]);
      FilterDither(src.view, fast.data(), fast.pitch, scratch.data());
      FilterDitherReference(src.view, ref.data(), ref.pitch);
      EXPECT_EQ(fast.max_difference(ref), 0) << bits << ": " << s[0] << "x" << s[1];
      EXPECT_TRUE(fast.untouched_outside());
    }
}
