// The sound-only progress bar's length.
#include <gtest/gtest.h>

#include "player/pacing.h"

TEST(PlayerPacing, ProgressBarGrowsWithTheFrameAndWrapsAt256) {
  struct Case {
    uint32_t current, frames;
    int32_t width;
    uint32_t length;
  } cases[] = {
      {0, 8, 160, 1},     {7, 8, 160, 141}, {4, 8, 160, 81},
      {1, 1, 160, 160},   // 161 pixels do not fit the row
      {1, 1, 400, 145},   // (400 + 1) mod 256
      {3, 0, 160, 160},   // no frame count: taken as 1
      {5, 10, 0, 0},      {5, 10, -4, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(player_progress_length(c.current, c.frames, c.width), c.length)
        << c.current << "/" << c.frames << " of " << c.width;
}
