// The playback summary: elapsed-time words, one-decimal rates and the whole report text.
#include <gtest/gtest.h>

#include <string>

#include "display/blitter.h"
#include "display/screen.h"
#include "player/summary.h"

namespace {

// Each case takes the largest unit that fits: under 1000 ms milliseconds, under a minute whole
// seconds with the remainder dropped (1500 gives 1 second), then minutes with seconds, then hours
// with minutes, and a count of 1 takes the singular. The last case is 4294967 s, which is 1193
// hours with 167 s left over, hence 2 minutes.
TEST(PlayerSummary, ElapsedTimeWords) {
  const struct {
    uint32_t ms;
    const char* text;
  } cases[] = {
      {0, "0 milliseconds"},        {1, "1 millisecond"},        {999, "999 milliseconds"},
      {1000, "1 second"},           {1500, "1 second"},          {59999, "59 seconds"},
      {60000, "1 minute 0 seconds"}, {61000, "1 minute 1 second"}, {122000, "2 minutes 2 seconds"},
      {3600000, "1 hour 0 minutes"}, {7260000, "2 hours 1 minute"}, {0xFFFFFFFFu, "1193 hours 2 minutes"},
  };
  for (const auto& c : cases) EXPECT_EQ(player_elapsed_text(c.ms), c.text) << c.ms;
}

// The quotient is cut, not rounded, to one decimal: 100000 / 6667 is 14.9992 and prints 14.9, and
// 100000 / 7100 is 14.08 and prints 14.0.
TEST(PlayerSummary, RatesWithOneDecimal) {
  EXPECT_EQ(player_rate_text(100000, 6667), "14.9");
  EXPECT_EQ(player_rate_text(300000, 20000), "15.0");
  EXPECT_EQ(player_rate_text(1000, 1000), "1.0");
  EXPECT_EQ(player_rate_text(100000, 7100), "14.0");
}

// Long activities: the products 1000 x frames and 100 x milliseconds (and ten times them) no longer
// wrap. 500,000 frames in 20,000,000 ms once read 25.5.
TEST(PlayerSummary, RatesAndPercentagesOfLongRunsDoNotWrap) {
  // Expected values: 500000 frames in 20000000 ms is 25.0 per second, and 15000000 of 20000000 is
  // 75.0 percent. A blit time of 4294967295 gives 21474.8, so percentages are not capped at 100.
  PlayerSummaryInput in;
  in.stats.frames_decoded = 500000;
  in.stats.total_time = 20000000;
  in.stats.period_units = 4000;
  in.stats.video_time = 15000000;
  in.stats.blit_time = 0xFFFFFFFFu;
  const std::string t = player_summary_text(in);
  EXPECT_NE(t.find("Frame rate obtained: 25.0\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Percentage spent decompressing video: 75.0\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Percentage spent blitting: 21474.8\r\n"), std::string::npos) << t;
}

// One run whose numbers give short results: 300 frames in 20000 ms read as 15.0 obtained. The
// times 5000, 1000, 500 and 250 are 25.0, 5.0, 2.5 and 1.2 percent of it, the last cut from 1.25.
VexilStatistics one_file() {
  VexilStatistics s = {};
  s.total_time = 20000;
  s.period_units = 6667;
  s.open_time = 12;
  s.frames_decoded = 300;
  s.frames_skipped = 2;
  s.sound_restarts = 1;
  s.blit_time = 1000;
  s.read_time = 500;
  s.video_time = 5000;
  s.sound_time = 0;
  s.readahead_time = 250;
  s.device_speed = 123456;
  s.slowest_time = 80;
  // A second-slowest time of 0 shows as a rate of 1000.0, the same as 1 ms, beside 1000 / 80 =
  // 12.5 for the slowest frame.
  s.second_time = 0;
  s.slowest_frame = 7;
  s.second_frame = 9;
  s.average_frame = 3000;
  s.memory_peak = 400000;
  s.ring_size = 65536;
  s.ring_peak = 8192;
  return s;
}

TEST(PlayerSummary, WholeReportText) {
  PlayerSummaryInput in;
  in.stats = one_file();
  in.peak_second_bytes = 90000;
  in.peak_second_frame = 31;
  in.screen_colours = 16777216;
  in.screen_description = "DIBSection";
  EXPECT_EQ(player_summary_text(in),
            " Frame rate: 14.9\r\n  Frame rate obtained: 15.0\r\n  Total frames played: 300"
            "\r\n  Skipped frames: 2\r\n  Sound skips: 1\r\n  Total playback time: 20 seconds"
            "\r\n  Total open time: 12 milliseconds\r\n\r\n  Average frame size: 3000"
            "\r\n  Highest one second data rate: 90000\r\n  Highest one second data rate start frame: 31"
            "\r\n  Speed of playback device: 123456\r\n  Memory used for playback: 400000"
            "\r\n  Total extra buffering memory: 65536\r\n  Highest extra buffering memory used: 8192"
            "\r\n\n  Percentage spent decompressing video: 25.0\r\n  Percentage spent decompressing audio: 0.0"
            "\r\n  Percentage spent blitting: 5.0\r\n  Percentage spent reading: 2.5"
            "\r\n  Percentage spent background reading: 1.2 (when idle)\r\n\n  Slowest frame: 7  Frame rate: 12.5"
            "\r\n  Second slowest frame: 9  Frame rate: 1000.0"
            "\r\n\r\n  Screen colors: 16777216\r\n  Display blitter: DIBSection");
}

TEST(PlayerSummary, EdgeCases) {
  PlayerSummaryInput in;
  EXPECT_EQ(player_summary_text(in), "");  // nothing played: no box

  // With zero period units the first line reads As fast as possible. With zero total time and one
  // frame the obtained rate is 1000.0 and the blit share is 1000 x 100 = 100000.0, as if the time
  // were 1 ms.
  in.stats = one_file();
  in.stats.period_units = 0;
  in.stats.total_time = 0;  // no division by zero
  in.stats.frames_decoded = 1;
  std::string t = player_summary_text(in);
  EXPECT_EQ(t.rfind(" Frame rate: As fast as possible.\r\n  Frame rate obtained: 1000.0\r\n", 0), 0u) << t;
  EXPECT_EQ(t.find("Second slowest"), std::string::npos);  // one frame: no second-slowest line
  EXPECT_NE(t.find("Percentage spent blitting: 100000.0\r\n"), std::string::npos) << t;
}

// The accelerated-blitting note needs a direct write into the primary surface; a blitter that only
// exists (every blit went through GDI) adds nothing.
TEST(PlayerSummary, ScreenDescriptionNamesTheBlitterOnlyAfterADirectWrite) {
  VexilScreen s = {};
  s.type = VEXIL_SCREEN_DIBSECTION;
  EXPECT_EQ(player_screen_description(&s), "DIBSection");
  s.blitter = VexilBlitterCreate(VEXIL_BLIT_565 | VEXIL_BLIT_2X);
  ASSERT_NE(s.blitter, nullptr);
  s.has_drawn = 1;
  EXPECT_EQ(player_screen_description(&s), "DIBSection");
  s.direct_written = 1;
  char mode[VEXIL_BLIT_NAME_SIZE];
  VexilBlitterModeName(s.blitter, mode, sizeof mode);
  EXPECT_EQ(player_screen_description(&s), std::string("DIBSection with accelerated blitting (") + mode + ")");
  VexilBlitterFree(s.blitter);
  // Resetting the whole screen after the free also clears the blitter pointer and both write
  // flags, so the plain DIB case names no blitter.
  s = {};
  s.type = VEXIL_SCREEN_DIB;
  EXPECT_EQ(player_screen_description(&s), "Standard Windows DIBs");
  EXPECT_EQ(player_screen_description(nullptr), "");
}

}  // namespace
