// The playback summary text, built with integer arithmetic only.
#include "player/summary.h"

#include "display/blitter.h"
#include "display/screen.h"

namespace {

// Adds an "s" for every count but 1, zero included: "0 seconds", "1 second".
std::string plural(uint32_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

uint32_t at_least_one(uint32_t v) { return v == 0 ? 1 : v; }

}  // namespace

// Each range keeps at most two units and truncates the rest: 3,725,000 ms gives "1 hour 2
// minutes", with its 5 seconds dropped.
std::string player_elapsed_text(uint32_t t) {
  if (t < 1000) return plural(t, "millisecond");
  if (t < 60000) return plural(t / 1000, "second");
  if (t < 3600000) return plural(t / 60000, "minute") + " " + plural((t % 60000) / 1000, "second");
  return plural(t / 3600000, "hour") + " " + plural((t % 3600000) / 60000, "minute");
}

// Both parts truncate: n 14999 and d 1000 give 14, and 149 % 10 = 9, so "14.9".
std::string player_rate_text(uint64_t n, uint32_t d) {
  // 64 bits: 1000 x frames or 100 x milliseconds, and ten times that, stay exact for any 32-bit count.
  const uint64_t tenths = 10 * n / d;
  return std::to_string(n / d) + "." + std::to_string(tenths % 10);
}

std::string player_screen_description(const VexilScreen* s) {
  std::string description = VexilScreenName(s);
  // The accelerated-blitting note needs both a blitter and a screen that has written directly; a
  // null screen skips the note.
  if (s && s->blitter && s->direct_written) {
    char mode[VEXIL_BLIT_NAME_SIZE];
    VexilBlitterModeName(s->blitter, mode, sizeof mode);
    description += std::string(" with accelerated blitting (") + mode + ")";
  }
  return description;
}

std::string player_summary_text(const PlayerSummaryInput& in) {
  const VexilStatistics& s = in.stats;
  if (s.frames_decoded == 0) return std::string();
  // A zero total time is counted as 1 so the rate and percentage divisions never divide by zero.
  const uint32_t total = at_least_one(s.total_time);
  // Share of the total time with one decimal: 250 of a total of 1000 gives "25.0".
  auto percent = [total](uint32_t x) { return player_rate_text(uint64_t{100} * x, total); };
  std::string t;
  t += "  Frame rate: ";
  // period_units counts 10-microsecond units per frame, so 100000 divided by it is frames per
  // second: 7100 gives "14.0".
  t += s.period_units == 0 ? std::string("As fast as possible.") : player_rate_text(100000, s.period_units);
  // Frames times 1000 over the total time: 300 frames in 20000 gives "15.0".
  t += "\r\n  Frame rate obtained: " + player_rate_text(uint64_t{1000} * s.frames_decoded, total);
  t += "\r\n  Total frames played: " + std::to_string(s.frames_decoded);
  t += "\r\n  Skipped frames: " + std::to_string(s.frames_skipped);
  t += "\r\n  Sound skips: " + std::to_string(s.sound_restarts);
  t += "\r\n  Total playback time: " + player_elapsed_text(s.total_time);
  t += "\r\n  Total open time: " + player_elapsed_text(s.open_time);
  t += "\r\n\r\n  Average frame size: " + std::to_string(s.average_frame);
  t += "\r\n  Highest one second data rate: " + std::to_string(in.peak_second_bytes);
  t += "\r\n  Highest one second data rate start frame: " + std::to_string(in.peak_second_frame);
  t += "\r\n  Speed of playback device: " + std::to_string(s.device_speed);
  t += "\r\n  Memory used for playback: " + std::to_string(s.memory_peak);
  t += "\r\n  Total extra buffering memory: " + std::to_string(s.ring_size);
  t += "\r\n  Highest extra buffering memory used: " + std::to_string(s.ring_peak);
  t += "\r\n\n  Percentage spent decompressing video: " + percent(s.video_time);
  t += "\r\n  Percentage spent decompressing audio: " + percent(s.sound_time);
  t += "\r\n  Percentage spent blitting: " + percent(s.blit_time);
  t += "\r\n  Percentage spent reading: " + percent(s.read_time);
  // The slowest frame's rate is 1000 over its time, raised to 1 when zero: a time of 50 gives
  // "20.0".
  t += "\r\n  Percentage spent background reading: " + percent(s.readahead_time) +
       " (when idle)\r\n\n  Slowest frame: " + std::to_string(s.slowest_frame) +
       "  Frame rate: " + player_rate_text(1000, at_least_one(s.slowest_time));
  // A second-slowest frame is reported only when more than one frame was decoded.
  if (s.frames_decoded > 1) {
    t += "\r\n  Second slowest frame: " + std::to_string(s.second_frame) +
         "  Frame rate: " + player_rate_text(1000, at_least_one(s.second_time));
  }
  t += "\r\n\r\n  Screen colors: " + std::to_string(in.screen_colours);
  t += "\r\n  Display blitter: " + in.screen_description;
  // The box starts with " Frame rate: ".
  if (!t.empty() && t[0] == ' ') t.erase(0, 1);
  return t;
}
