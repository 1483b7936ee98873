// The command-line switches of the movie that "vexil convert" and "vexil encode" share: the variant,
// the ring frame, the row modes and the sound tracks with their coding.
#pragma once

#include <string>

#include "tools/vexil/encode_movie.h"

// The usage lines of these switches.
extern const char kMovieSwitchesUsage[];

// Reads the switch at argv[*i] (and its value, advancing *i) when it is one of the movie switches.
// Returns 1 when it was taken, 0 when it is not a movie switch, -1 on a bad value (reason in *why).
// *version_given tracks --vxl2/--vxl4 (only one of them may be given).
int ParseMovieSwitch(int argc, char** argv, int* i, EncodeOptions* o, bool* version_given, std::string* why);

// The checks across switches after the whole line is read; false with a reason.
bool CheckMovieSwitches(const EncodeOptions& o, std::string* why);

// A whole decimal number (no sign unless allowed), false when the text is not one.
bool ParseWholeNumber(const char* text, long long* value);

// Whether the arguments ask for help (--help or -h anywhere).
bool WantsHelp(int argc, char** argv);
