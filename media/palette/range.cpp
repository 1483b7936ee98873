// Palette ranges and the entries the system colours reserve in them.
#include <algorithm>

#include "media/palette/palette.h"

bool PaletteRangeMake(int32_t first, int32_t count, int32_t system_choice, PaletteRange* r) {
  if (first < 0 || count < 1 || first > 256 - count) return false;
  PaletteRange out;
  out.first = first;
  out.count = count;
  out.reserve = system_choice != 2;
  if (out.reserve) {
    const int32_t end = first + count;
    // The parts of the range that overlap entries 0-9 and 246-255.
    out.low = std::max(0, std::min(end, 10) - first);
    out.high = std::max(0, end - std::max(first, 246));
  }
  out.colours = count - out.low - out.high;
  *r = out;
  return true;
}
