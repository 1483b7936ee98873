// "vexil play": its command line, read into the settings of the playback loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/vexil.h"

// How the picture is shown (the window side; mirrors VexilPly's /V choices that make sense natively).
enum PlayScale : uint32_t {
  PLAY_SCALE_1X,
  PLAY_SCALE_2X,
  PLAY_SCALE_2X_INTERLACE,  // every second row black
  PLAY_SCALE_2X_SMOOTH,     // in-between pixels from the blitter's smoothing table
};

struct PlayOptions {
  std::vector<std::string> files;
  uint32_t open_flags = VEXIL_ALL_TRACKS;  // VexilOpen flags: tracks, preload, no skip, rate override
  int32_t frame_rate = -1;      // as VexilPly's /F: > 0 frames per second, 0 as fast as possible, -1 the file's
  int32_t loop_count = 1;       // passes over one file or the list; -1 without end
  PlayScale scale = PLAY_SCALE_1X;
  bool fullscreen = false;
  int32_t x = -1, y = -1;       // window position on the desktop; -1 centres
  bool sound_only = false;      // VexilPly's /O: the sound with a progress bar in a 160 x 1 window
  bool summary = false;         // VexilPly's /S, printed on standard output
  bool frame_caption = false;   // VexilPly's /Q: the frame number in the window title
};

// Reads the arguments after "play" (argv[0] is "play"). Returns false with a one-line reason in *error
// on a bad argument; *help is set (and true returned) for --help.
bool play_parse_args(int argc, char** argv, PlayOptions* options, bool* help, std::string* error);

// The usage text of "vexil play".
const char* play_usage_text();
