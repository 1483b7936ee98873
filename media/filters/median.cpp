// The 3×3 median of every channel. The fast path sorts each column of three once per row and takes the
// median of nine as the median of (largest low, median middle, smallest high), byte-wise across the row.
#include <algorithm>
#include <cstring>

#include "media/filters/byte_ops.h"
#include "media/filters/steps.h"

namespace {


// Sorts each byte column of three rows of n bytes into its low, middle and high value.
void sort_columns(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict c,
                  ptrdiff_t n, uint8_t* __restrict lo, uint8_t* __restrict mid, uint8_t* __restrict hi) {
  for (ptrdiff_t k = 0; k < n; ++k) {
    lo[k] = FilterMin3(a[k], b[k], c[k]);
    mid[k] = FilterMed3(a[k], b[k], c[k]);
    hi[k] = FilterMax3(a[k], b[k], c[k]);
  }
}

// The medians of bytes 4 .. n - 5 from the sorted columns of their pixel and its two neighbours.
void median_row(const uint8_t* __restrict lo, const uint8_t* __restrict mid, const uint8_t* __restrict hi,
                ptrdiff_t n, uint8_t* __restrict out) {
  for (ptrdiff_t k = 4; k < n - 4; ++k)
    out[k] = FilterMed3(FilterMax3(lo[k - 4], lo[k], lo[k + 4]), FilterMed3(mid[k - 4], mid[k], mid[k + 4]),
                  FilterMin3(hi[k - 4], hi[k], hi[k + 4]));
}

// Reads a row of src into dest unchanged.
void copy_row(const FilterPicture& src, FilterRowReader read, int32_t y, uint8_t* dest, ptrdiff_t pitch) {
  read(src, FilterRow(src, y), 0, src.width, reinterpret_cast<uint32_t*>(dest + y * pitch));
}

}  // namespace

void FilterMedian(const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch, uint32_t* scratch) {
  const int32_t w = src.width, h = src.height;
  FilterRowReader read = FilterPickRowReader(src.bits);
  if (w < 3 || h < 3) {
    for (int32_t y = 0; y < h; ++y) copy_row(src, read, y, dest, pitch);
    return;
  }
  uint32_t* rows[3] = {scratch, scratch + w, scratch + 2 * w};
  uint8_t* lo = reinterpret_cast<uint8_t*>(scratch + 3 * w);
  uint8_t* mid = reinterpret_cast<uint8_t*>(scratch + 4 * w);
  uint8_t* hi = reinterpret_cast<uint8_t*>(scratch + 5 * w);
  const ptrdiff_t n = 4 * static_cast<ptrdiff_t>(w);
  copy_row(src, read, 0, dest, pitch);
  copy_row(src, read, h - 1, dest, pitch);
  read(src, FilterRow(src, 0), 0, w, rows[0]);
  read(src, FilterRow(src, 1), 0, w, rows[1]);
  for (int32_t y = 1; y < h - 1; ++y) {
    uint32_t* below = rows[(y + 1) % 3];
    read(src, FilterRow(src, y + 1), 0, w, below);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(rows[y % 3]);
    sort_columns(reinterpret_cast<const uint8_t*>(rows[(y - 1) % 3]), b, reinterpret_cast<const uint8_t*>(below), n,
                 lo, mid, hi);
    uint8_t* out = dest + y * pitch;
    std::memcpy(out, b, 4);
    std::memcpy(out + n - 4, b + n - 4, 4);
    median_row(lo, mid, hi, n, out);
  }
}

void FilterMedianReference(const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch) {
  for (int32_t y = 0; y < src.height; ++y) {
    uint32_t* out = reinterpret_cast<uint32_t*>(dest + y * pitch);
    for (int32_t x = 0; x < src.width; ++x) {
      if (y == 0 || x == 0 || y == src.height - 1 || x == src.width - 1) {
        out[x] = FilterReadPixel(src, y, x);
        continue;
      }
      uint32_t v = 0;
      for (int s = 0; s < 32; s += 8) {
        uint8_t nine[9];
        int i = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) nine[i++] = (FilterReadPixel(src, y + dy, x + dx) >> s) & 255;
        std::sort(nine, nine + 9);
        v |= static_cast<uint32_t>(nine[4]) << s;
      }
      out[x] = v;
    }
  }
}
