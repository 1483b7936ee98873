// Deinterlacing: keeps one field, optionally blended with the other, and fills the rows between.
#include <cstring>

#include "media/filters/steps.h"

namespace {

// Per-channel floor((a + b) / 2) of two rows of 0xAARRGGBB words.
void average(const uint32_t* a, const uint32_t* b, int32_t n, uint32_t* out) {
  for (int32_t i = 0; i < n; ++i)
    out[i] = ((a[i] & 0xFEFEFEFEu) >> 1) + ((b[i] & 0xFEFEFEFEu) >> 1) + (a[i] & b[i] & 0x01010101u);
}

// Per-channel floor((3a + b) / 4).
void blend(const uint32_t* a, const uint32_t* b, int32_t n, uint32_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t v = 0;
    for (int s = 0; s < 32; s += 8) v |= ((3 * ((a[i] >> s) & 255) + ((b[i] >> s) & 255)) / 4) << s;
    out[i] = v;
  }
}

}  // namespace

void FilterDeinterlace(const FilterPicture& src, int32_t mode, uint8_t* dest, ptrdiff_t pitch,
                       uint32_t* scratch) {
  const int32_t w = src.width, h = src.height;
  FilterRowReader read = FilterPickRowReader(src.bits);
  uint32_t* kept = scratch;
  uint32_t* other = scratch + w;
  auto out_row = [&](int32_t y) { return reinterpret_cast<uint32_t*>(dest + y * pitch); };
  const int32_t field = h < 2 ? 0 : (mode & 7) == 2 ? 1 : 0;  // one row keeps itself
  const int32_t kept_count = (h - field + 1) / 2;
  // Even output rows: the kept rows in order, then copies once they run out.
  for (int32_t k = 0; 2 * k < h; ++k) {
    uint32_t* out = out_row(2 * k);
    if (k >= kept_count) {  // the odd row above is a copy of the even one above it
      std::memcpy(out, out_row(2 * k - 2), 4 * static_cast<size_t>(w));
      continue;
    }
    const int32_t r = field + 2 * k;
    if (!(mode & 8)) {
      read(src, FilterRow(src, r), 0, w, out);
      continue;
    }
    int32_t partner = r ^ 1;  // the other field's row of the same pair
    if (partner >= h) partner = r > 0 ? r - 1 : r;
    read(src, FilterRow(src, r), 0, w, kept);
    read(src, FilterRow(src, partner), 0, w, other);
    blend(kept, other, w, out);
  }
  // Odd output rows: the average of the rows around them, or a copy of the row above at the end.
  for (int32_t k = 0; 2 * k + 1 < h; ++k) {
    uint32_t* out = out_row(2 * k + 1);
    if (2 * k + 2 < h && k + 1 < kept_count)
      average(out_row(2 * k), out_row(2 * k + 2), w, out);
    else
      std::memcpy(out, out_row(2 * k), 4 * static_cast<size_t>(w));
  }
}
