// The point filters: gamma, black threshold, levels and brightness, through two tables per frame.
#include <cmath>
#include <cstring>

#include "media/filters/steps.h"

namespace {

bool gamma_on(float g) { return std::fabs(g - 1.0f) > 0.0001f; }

uint8_t clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Scales c to 0..1 (0.003921569 is about 1/255), raises it to g and rounds back to 0..255; for
// example c = 128 and g = 2 give about 0.252 × 255 = 64.25, so 64.
uint8_t apply_gamma(int c, float g) {
  double v = 255.0 * std::pow(c * 0.003921569, static_cast<double>(g));
  if (!(v < 255.5)) return 255;  // also catches 0 raised to a negative power
  return static_cast<uint8_t>(std::floor(v + 0.5));
}

// With b = 32: c at or above 223 gives 255, c at or below 32 gives 0, and c = 128 gives 96 × 255 /
// 191 = 128 after integer division.
uint8_t apply_levels(int c, int32_t b) {
  if (c >= 255 - static_cast<int64_t>(b)) return 255;
  if (c > b) return static_cast<uint8_t>((c - static_cast<int64_t>(b)) * 255 / (255 - 2 * static_cast<int64_t>(b)));
  return 0;
}

// Integer percent, truncated and then clamped; for example c = 200 at 150 gives 300, stored as
// 255.
uint8_t apply_brightness(int c, int32_t p) { return clamp255(static_cast<int64_t>(c) * p / 100); }

uint32_t channel(uint32_t p, int s) { return (p >> s) & 255; }

}  // namespace

bool FilterPointActive(const FilterPointSettings& s) {
  return gamma_on(s.gamma) || s.black != 0 || s.levels != 0 || s.brightness != 100;
}

// Gamma and the levels and brightness steps each act on one channel, so they become the tables
// before and after. The black threshold needs all three channels together, so it runs per pixel
// between the two lookups.
void FilterPoint(const FilterPicture& src, const FilterPointSettings& s, uint8_t* dest, ptrdiff_t pitch,
                 uint32_t* scratch) {
  // before: gamma; after: levels then brightness. The threshold sits between them.
  uint8_t before[256], after[256];
  for (int c = 0; c < 256; ++c) {
    before[c] = gamma_on(s.gamma) ? apply_gamma(c, s.gamma) : static_cast<uint8_t>(c);
    int v = s.levels ? apply_levels(c, s.levels) : c;
    after[c] = s.brightness != 100 ? apply_brightness(v, s.brightness) : static_cast<uint8_t>(v);
  }
  const int32_t black = s.black;
  FilterRowReader read = FilterPickRowReader(src.bits);
  for (int32_t y = 0; y < src.height; ++y) {
    read(src, FilterRow(src, y), 0, src.width, scratch);
    uint32_t* out = reinterpret_cast<uint32_t*>(dest + y * pitch);
    for (int32_t x = 0; x < src.width; ++x) {
      const uint32_t p = scratch[x];
      int32_t r = before[channel(p, 16)], g = before[channel(p, 8)], b = before[channel(p, 0)];
      // The threshold is compared with the gamma-corrected values, as in the reference.
      if (black && r <= black && g <= black && b <= black) r = g = b = 0;
      // The alpha byte of the word that was read passes through unchanged.
      out[x] = (p & 0xFF000000u) | (static_cast<uint32_t>(after[r]) << 16) | (after[g] << 8) | after[b];
    }
  }
}

// Runs the same four steps in the same order on each pixel without tables; its output is what
// FilterPoint must match.
void FilterPointReference(const FilterPicture& src, const FilterPointSettings& s, uint8_t* dest,
                          ptrdiff_t pitch) {
  for (int32_t y = 0; y < src.height; ++y) {
    uint32_t* out = reinterpret_cast<uint32_t*>(dest + y * pitch);
    for (int32_t x = 0; x < src.width; ++x) {
      const uint32_t p = FilterReadPixel(src, y, x);
      int c[3] = {static_cast<int>(channel(p, 16)), static_cast<int>(channel(p, 8)),
                  static_cast<int>(channel(p, 0))};
      if (gamma_on(s.gamma))
        for (int& v : c) v = apply_gamma(v, s.gamma);
      if (s.black != 0 && c[0] <= s.black && c[1] <= s.black && c[2] <= s.black) c[0] = c[1] = c[2] = 0;
      if (s.levels != 0)
        for (int& v : c) v = apply_levels(v, s.levels);
      if (s.brightness != 100)
        for (int& v : c) v = apply_brightness(v, s.brightness);
      out[x] = (p & 0xFF000000u) | (static_cast<uint32_t>(c[0]) << 16) | (c[1] << 8) | c[2];
    }
  }
}
