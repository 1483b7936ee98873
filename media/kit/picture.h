// Checks and row access for the caller's kit pictures.
#pragma once

#include <cstdint>

#include "media/kit/kit.h"

// A picture as allocimage leaves it: a buffer, sides of at least 1 and a pitch that matches the depth.
inline bool kit_picture_ok(const KitImage* p) {
  return p && p->pixels && p->width >= 1 && p->height >= 1 &&
         (p->bits == 1 || p->bits == 4 || p->bits == 8 || p->bits == 24 || p->bits == 32) &&
         p->pitch == kit_pitch(p->width, p->bits);
}

// Row y counted from the top (the buffer holds the rows bottom-up).
inline const uint8_t* kit_row_from_top(const KitImage* p, int32_t y) {
  return p->pixels + static_cast<int64_t>(p->height - 1 - y) * p->pitch;
}

// Palette entries an 8-bit picture needs written: its colors, raised to cover every index it uses.
inline int kit_palette_needed(const KitImage* p) {
  int highest = 0;
  for (int32_t y = 0; y < p->height; ++y) {
    const uint8_t* row = p->pixels + static_cast<int64_t>(y) * p->pitch;
    for (int32_t x = 0; x < p->width; ++x) highest = row[x] > highest ? row[x] : highest;
  }
  const int colors = p->colors >= 1 && p->colors <= 256 ? p->colors : 256;
  return highest + 1 > colors ? highest + 1 : colors;
}
