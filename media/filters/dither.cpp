// The ordered dither of smooth areas, which prepares true-colour pictures for a palette: gentle ramps
// get a fixed 16-level pattern, flat areas, hard edges and dark areas are left alone.
#include <algorithm>

#include "media/filters/byte_ops.h"
#include "media/filters/steps.h"

const uint8_t kFilterDitherTable[64] = {
    0, 11, 3, 14, 1, 12, 3, 15, 8, 4, 11, 7, 8, 5, 11, 7, 2, 13, 1, 12, 2, 14, 2, 13, 9, 6, 8, 5, 10, 6, 9, 5,
    0, 12, 3, 15, 0, 12, 3, 14, 8, 4, 11, 7, 8, 4, 11, 7, 2, 14, 1, 13, 2, 14, 1, 13, 10, 6, 9, 5, 10, 6, 9, 5};

namespace {

// The dither position starts at 56 in each frame; each row after the first steps its low 3 bits down
// (7 after 0), and each pixel inside the border steps it down by 8, modulo 64.
inline int next_row_position(int pos) { return (pos & 56) | ((pos - 1) & 7); }
inline int next_pixel_position(int pos) { return (pos - 8) & 63; }

inline void put24(uint8_t* out, uint32_t p) {
  out[0] = p & 255;
  out[1] = (p >> 8) & 255;
  out[2] = (p >> 16) & 255;
}

// One channel of a dithered pixel.
inline uint32_t dither_channel(uint32_t c, int threshold) {
  uint32_t v = ((c >> 4) + (threshold < static_cast<int>(c & 15) ? 1 : 0)) << 4;
  return std::min<uint32_t>(v, 255);
}

// Whether a pixel with these per-channel maxima and minima (blue, green, red) is dithered.
inline bool smooth(const int mx[3], const int mn[3]) {
  if (mx[0] < 32 && mx[1] < 32 && mx[2] < 32) return false;
  const int range = (mx[0] - mn[0]) + (mx[1] - mn[1]) + (mx[2] - mn[2]);
  return range > 4 && range < 16;
}

// Per byte column of three rows of n bytes: the largest and the smallest value.
void column_ranges(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict c,
                   ptrdiff_t n, uint8_t* __restrict cmax, uint8_t* __restrict cmin) {
  for (ptrdiff_t k = 0; k < n; ++k) {
    cmax[k] = FilterMax3(a[k], b[k], c[k]);
    cmin[k] = FilterMin3(a[k], b[k], c[k]);
  }
}

// Per byte of the pixels 1 .. n/4 - 2: the largest and smallest of its column and the neighbours' ones.
void pixel_ranges(const uint8_t* __restrict cmax, const uint8_t* __restrict cmin, ptrdiff_t n,
                  uint8_t* __restrict pmax, uint8_t* __restrict pmin) {
  for (ptrdiff_t k = 4; k < n - 4; ++k) {
    pmax[k] = FilterMax3(cmax[k - 4], cmax[k], cmax[k + 4]);
    pmin[k] = FilterMin3(cmin[k - 4], cmin[k], cmin[k + 4]);
  }
}

inline void dither_pixel(uint32_t p, int threshold, uint8_t* out) {
  out[0] = dither_channel(p & 255, threshold);
  out[1] = dither_channel((p >> 8) & 255, threshold);
  out[2] = dither_channel((p >> 16) & 255, threshold);
}

}  // namespace

void FilterDither(const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch, uint32_t* scratch) {
  const int32_t w = src.width, h = src.height;
  FilterRowReader read = FilterPickRowReader(src.bits);
  uint32_t* rows[3] = {scratch, scratch + w, scratch + 2 * w};
  uint8_t* cmax = reinterpret_cast<uint8_t*>(scratch + 3 * w);
  uint8_t* cmin = reinterpret_cast<uint8_t*>(scratch + 4 * w);
  uint8_t* pmax = reinterpret_cast<uint8_t*>(scratch + 5 * w);
  uint8_t* pmin = reinterpret_cast<uint8_t*>(scratch + 6 * w);
  const ptrdiff_t n = 4 * static_cast<ptrdiff_t>(w);
  int pos = 56;
  read(src, FilterRow(src, 0), 0, w, rows[0]);
  for (int32_t y = 0; y < h; ++y) {
    if (y > 0) pos = next_row_position(pos);
    const uint32_t* cur = rows[y % 3];
    uint8_t* out = dest + y * pitch;
    if (y + 1 < h) read(src, FilterRow(src, y + 1), 0, w, rows[(y + 1) % 3]);
    if (y == 0 || y == h - 1 || w < 3) {
      for (int32_t x = 0; x < w; ++x) put24(out + 3 * x, cur[x]);
      continue;
    }
    column_ranges(reinterpret_cast<const uint8_t*>(rows[(y - 1) % 3]), reinterpret_cast<const uint8_t*>(cur),
                  reinterpret_cast<const uint8_t*>(rows[(y + 1) % 3]), n, cmax, cmin);
    pixel_ranges(cmax, cmin, n, pmax, pmin);
    put24(out, cur[0]);
    put24(out + 3 * (w - 1), cur[w - 1]);
    for (int32_t x = 1; x < w - 1; ++x) {
      const uint8_t* hi = pmax + 4 * x;
      const uint8_t* lo = pmin + 4 * x;
      const int mx[3] = {hi[0], hi[1], hi[2]}, mn[3] = {lo[0], lo[1], lo[2]};
      // Without branches: which pixels are dithered is as good as random on real pictures.
      const int range = (mx[0] - mn[0]) + (mx[1] - mn[1]) + (mx[2] - mn[2]);
      const bool on = (mx[0] | mx[1] | mx[2]) >= 32 && range > 4 && range < 16;
      const int threshold = kFilterDitherTable[pos];
      const uint32_t p = cur[x];
      uint8_t* o = out + 3 * x;
      for (int ch = 0; ch < 3; ++ch) {
        const uint32_t c = (p >> (8 * ch)) & 255;
        o[ch] = static_cast<uint8_t>(on ? dither_channel(c, threshold) : c);
      }
      pos = next_pixel_position(pos);
    }
  }
}

void FilterDitherReference(const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch) {
  int pos = 56;
  for (int32_t y = 0; y < src.height; ++y) {
    if (y > 0) pos = next_row_position(pos);
    uint8_t* out = dest + y * pitch;
    for (int32_t x = 0; x < src.width; ++x) {
      const uint32_t p = FilterReadPixel(src, y, x);
      if (y == 0 || x == 0 || y == src.height - 1 || x == src.width - 1) {
        put24(out + 3 * x, p);
        continue;
      }
      int mx[3] = {0, 0, 0}, mn[3] = {255, 255, 255};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const uint32_t q = FilterReadPixel(src, y + dy, x + dx);
          for (int ch = 0; ch < 3; ++ch) {
            const int v = (q >> (8 * ch)) & 255;
            mx[ch] = std::max(mx[ch], v);
            mn[ch] = std::min(mn[ch], v);
          }
        }
      if (smooth(mx, mn))
        dither_pixel(p, kFilterDitherTable[pos], out + 3 * x);
      else
        put24(out + 3 * x, p);
      pos = next_pixel_position(pos);
    }
  }
}
