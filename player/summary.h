// The playback summary: the text of the box the player shows after the last file with /S.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/vexil.h"

struct VexilScreen;

// What the summary reports besides the runtime's statistics of the last file played.
struct PlayerSummaryInput {
  VexilStatistics stats = {};         // frames_decoded 0: nothing was played, no summary
  uint32_t peak_second_bytes = 0;     // the last file's highest one-second data amount
  uint32_t peak_second_frame = 0;     // its 1-based start frame
  uint32_t screen_colours = 0;        // colours of the display the last screen used
  std::string screen_description;     // screen type name, with the accelerated-blitting note
};

// Elapsed time in words: "1 millisecond", "61 seconds" never: "1 minute 1 second", "2 hours 1 minute".
std::string player_elapsed_text(uint32_t milliseconds);

// n / d with one decimal, in unsigned integer divisions: "14.9". d must not be 0.
std::string player_rate_text(uint64_t n, uint32_t d);

// The summary text as shown in the box (its first character, a space, already removed), or an empty
// text when input.stats.frames_decoded is 0.
std::string player_summary_text(const PlayerSummaryInput& input);

// The screen's description for the summary: its type name, and " with accelerated blitting (" + the
// blitter's mode name + ")" once it has written straight into the primary surface.
std::string player_screen_description(const VexilScreen* screen);

// The caption of the summary box.
constexpr const char* PLAYER_SUMMARY_CAPTION = "Vexilor Summary";
