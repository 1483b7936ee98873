// The filter chain: which resampling stages run, the order of the steps, deinterlacing ahead of
// scaling, and the black frame with a warning when memory runs short.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/filters/chain.h"
#include "media/filters/test_pictures.h"
#include "media/filters/resample.h"

using filtertest::OwnedPicture;

namespace {

struct ChainDeleter {
  void operator()(FilterChain* c) const { FilterChainDestroy(c); }
};
using Chain = std::unique_ptr<FilterChain, ChainDeleter>;

FilterChainSettings scaled_to(int32_t w, int32_t h) {
  FilterChainSettings s;
  s.scaled_width = w;
  s.scaled_height = h;
  s.dither = 2;
  return s;
}

std::vector<std::string> g_messages;
uint8_t VEXIL_API record(const char* text, int32_t kind) {
  g_messages.push_back(std::to_string(kind) + ":" + text);
  return 0;
}

}  // namespace

TEST(FilterChainPlan, StagesForScalingAndSoften) {
  struct Case {
    const char* what;
    int32_t sw, sh, w, h;
    uint32_t soften;
    int32_t deinterlace;
    FilterStagePlan plan;
  } cases[] = {
      {"same size", 1, 1, 1, 1, 0, 0, {0, 0, 0, 0}},
      {"plain scaling", 640, 480, 320, 240, 0, 0, {320, 240, 0, 0}},
      {"50 % soften across, unscaled", 320, 200, 320, 200, 12800, 0, {160, 200, 320, 200}},
      {"soften smaller than the scaling", 640, 200, 320, 200, 12800, 0, {320, 200, 0, 0}},
      {"soften both ways", 100, 100, 100, 100, 6400 | (6400u << 16), 0, {75, 75, 100, 100}},
      {"soften beyond 100 % stops at one pixel", 320, 200, 320, 200, 65535, 0, {1, 200, 320, 200}},
      {"blending fields softens down the picture", 320, 200, 320, 200, 0, 8, {320, 100, 320, 200}},
      {"blending with a field chosen does not", 320, 200, 320, 200, 0, 9, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FilterChainSettings s = scaled_to(c.w, c.h);
    s.soften = c.soften;
    s.deinterlace = c.deinterlace;
    FilterStagePlan p = FilterPlanStages(c.sw, c.sh, s);
    EXPECT_EQ(p.w1, c.plan.w1) << c.what;
    EXPECT_EQ(p.h1, c.plan.h1) << c.what;
    EXPECT_EQ(p.w2, c.plan.w2) << c.what;
    EXPECT_EQ(p.h2, c.plan.h2) << c.what;
  }
}

TEST(FilterChainRun, NoStepGivesTheSourceItself) {
  Chain chain(FilterChainCreate());
  OwnedPicture src(4, 3, 8);
  FilterPicture out;
  ASSERT_EQ(FilterChainRun(chain.get(), src.view, scaled_to(4, 3), &out), FILTER_CHAIN_OK);
  EXPECT_EQ(out.top, src.view.top);
  EXPECT_EQ(out.bits, 8);
}

TEST(FilterChainRun, StepsRunInOrderIntoThirtyTwoThenTwentyFourBits) {
  Chain chain(FilterChainCreate());
  OwnedPicture src(8, 6, 16);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) src.set(x, y, 0x00404040);
  FilterChainSettings s = scaled_to(4, 3);
  s.brightness = 200;  // comes after the threshold
  s.black = 0x42;      // the 5-bit level 8 widened is 0x42: at most the threshold, so black
  FilterPicture out;
  ASSERT_EQ(FilterChainRun(chain.get(), src.view, s, &out), FILTER_CHAIN_OK);
  ASSERT_EQ(out.bits, 32);
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.height, 3);
  EXPECT_EQ(FilterReadPixel(out, 1, 1), 0u);
  s.black = 0;
  ASSERT_EQ(FilterChainRun(chain.get(), src.view, s, &out), FILTER_CHAIN_OK);
  EXPECT_EQ(FilterReadPixel(out, 1, 1), 0x00848484u);
  s.dither = 1;
  ASSERT_EQ(FilterChainRun(chain.get(), src.view, s, &out), FILTER_CHAIN_OK);
  EXPECT_EQ(out.bits, 24);
  // The automatic dither needs more than 8 bits and at least 10 frames.
  s.dither = 0;
  s.input_frames = 9;
  ASSERT_EQ(FilterChainRun(chain.get(), src.view, s, &out), FILTER_CHAIN_OK);
  EXPECT_EQ(out.bits, 32);
  s.input_frames = 10;
  ASSERT_EQ(FilterChainRun(chain.get(), src.view, s, &out), FILTER_CHAIN_OK);
  EXPECT_EQ(out.bits, 24);
}

TEST(FilterChainRun, FieldsAreSeparatedBeforeScalingDown) {
  // Even rows white, odd rows black: keeping the even field and halving the height gives white; had the
  // rows been mixed by the scaling first, it would be grey.
  OwnedPicture src(6, 8, 32);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 6; ++x) src.set(x, y, y % 2 ? 0 : 0x00FFFFFF);
  for (int32_t kind : {FILTER_CUBIC, FILTER_TRIANGLE, FILTER_BOX}) {
    Chain chain(FilterChainCreate());
    FilterChainSettings s = scaled_to(6, 4);
    s.kind = kind;
    s.deinterlace = 1;
    FilterPicture out;
    ASSERT_EQ(FilterChainRun(chain.get(), src.view, s, &out), FILTER_CHAIN_OK);
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(FilterReadPixel(out, y, 3), 0x00FFFFFFu) << kind << " row " << y;
  }
}

TEST(FilterChainRun, ShortMemoryGivesABlackFrameOfTheScaledSizeAndOneWarning) {
  // A one-byte row seen 2^27 times (pitch 0): shrinking it to one pixel needs tap tables beyond what
  // the allocator can give.
  uint8_t row[1] = {200};
  uint8_t palette[768] = {};
  palette[600] = palette[601] = palette[602] = 255;
  FilterPicture src;
  src.top = row;
  src.pitch = 0;
  src.width = 1;
  src.height = 1 << 27;
  src.bits = 8;
  src.palette = palette;
  Chain chain(FilterChainCreate());
  FilterChainSettings s = scaled_to(3, 2);
  s.callback = record;
  g_messages.clear();
  FilterPicture out;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(FilterChainRun(chain.get(), src, s, &out), FILTER_CHAIN_BLANK);
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 2);
    EXPECT_EQ(out.bits, 32);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(FilterReadPixel(out, y, x), 0u);
  }
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].substr(0, 2), "4:");
}

TEST(FilterChainRun, WorkBuffersBeyondTheAllocatorGiveBlackFrames) {
  // Scaled sizes whose 32-bit pictures no allocator can hold; the wider one gets a black row of its
  // own, the narrower one shares the static one.
  OwnedPicture src(1, 1, 32);
  src.set(0, 0, 0x00FFFFFF);
  for (int32_t w : {100000, 20000}) {
    Chain chain(FilterChainCreate());
    FilterChainSettings s = scaled_to(w, 100000);
    s.kind = FILTER_BOX;
    FilterPicture out;
    ASSERT_EQ(FilterChainRun(chain.get(), src.view, s, &out), FILTER_CHAIN_BLANK) << w;
    EXPECT_EQ(out.width, w);
    EXPECT_EQ(out.height, 100000);
    EXPECT_EQ(FilterReadPixel(out, 99999, w - 1), 0u);
  }
}

TEST(FilterChainRun, RefusesUnusableSources) {
  Chain chain(FilterChainCreate());
  OwnedPicture src(4, 3, 8);
  src.view.bits = 4;
  FilterPicture out;
  EXPECT_EQ(FilterChainRun(chain.get(), src.view, scaled_to(2, 2), &out), FILTER_CHAIN_BAD_SOURCE);
  src.view.bits = 8;
  src.view.palette = nullptr;
  EXPECT_EQ(FilterChainRun(chain.get(), src.view, scaled_to(2, 2), &out), FILTER_CHAIN_BAD_SOURCE);
}
