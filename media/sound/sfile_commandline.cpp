// The sound input's command-line switches.
#include <cstring>

#include "media/sound/sfile.h"
#include "util/switches.h"

namespace {

// Reads /letter into *out (def when absent) when out is given; counts it when present.
void take(char* line, char letter, int32_t def, int32_t* out, int32_t* found) {
  if (!out) return;
  const size_t before = std::strlen(line);
  *out = GetSwitchNum(line, letter, def);
  if (std::strlen(line) != before) ++*found;
}

}  // namespace

extern "C" int32_t VEXIL_API SFileCommandLine(char* line, int32_t* rate, int32_t* bits, int32_t* channels,
                                              int32_t* start, int32_t* end, int32_t* track, int32_t* raw_format,
                                              int32_t* raw_offset) {
  if (!line) return 0;
  int32_t found = 0;
  take(line, 'R', 0, rate, &found);
  take(line, 'B', 0, bits, &found);
  take(line, 'C', 0, channels, &found);
  take(line, 'S', 0, start, &found);
  take(line, 'E', 0, end, &found);
  take(line, 'T', 0, track, &found);
  int32_t y = 0;
  if (raw_format) {
    int32_t d = 11025;
    take(line, 'Y', 0, &y, &found);
    take(line, 'D', 11025, &d, &found);
    // /Y1../Y5: (Y - 1) + 8 x rate; /Y0 none; other values as they are.
    *raw_format = (y >= 1 && y <= 5) ? int32_t(uint32_t(y - 1) + 8u * uint32_t(d)) : y;
  }
  if (raw_offset) {
    *raw_offset = 0;
    if (y >= 1 && y <= 5) take(line, 'K', 0, raw_offset, &found);
  }
  return found;
}
