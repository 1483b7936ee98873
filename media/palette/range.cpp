// Palette ranges and the system colours they reserve.
#include <algorithm>
#include <cstring>

#include "media/palette/palette.h"

const uint8_t kPaletteSystemLow[10][3] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                          {0, 0, 128},   {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                          {192, 220, 192}, {166, 202, 240}};
const uint8_t kPaletteSystemHigh[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                           {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                           {0, 255, 255},   {255, 255, 255}};

void PaletteWriteSystemColours(uint8_t palette[768]) {
  std::memcpy(palette, kPaletteSystemLow, 30);
  std::memcpy(palette + 3 * 246, kPaletteSystemHigh, 30);
}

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
