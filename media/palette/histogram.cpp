// The colour histogram: 8-bit pictures through a key table of their palette, others through the row
// readers.
#include "media/palette/histogram.h"

#include <cstring>

#include "media/palette/palette.h"

bool PaletteHistogramStart(PaletteHistogram* h) {
  if (!h->bins && !h->bins.reset(PALETTE_KEYS)) return false;
  std::memset(h->bins.get(), 0, sizeof(PaletteBin) * PALETTE_KEYS);
  return true;
}

namespace {

// Counts n pixels of one colour.
inline void count(PaletteBin* bins, uint32_t argb, uint64_t n) {
  PaletteBin& b = bins[PaletteKey(argb)];
  b.count += n;
  b.sum[0] += n * ((argb >> 16) & 255);
  b.sum[1] += n * ((argb >> 8) & 255);
  b.sum[2] += n * (argb & 255);
}

}  // namespace

bool PaletteHistogramAdd(PaletteHistogram* h, const FilterPicture& pic, int32_t x, int32_t y, int32_t width,
                         int32_t height) {
  PaletteBin* bins = h->bins.get();
  if (width <= 0 || height <= 0) return true;
  if (pic.bits == 8) {
    // Counted per index first, so each pixel costs one increment.
    uint64_t uses[256] = {};
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* p = FilterRow(pic, y + r) + x;
      for (int32_t i = 0; i < width; ++i) ++uses[p[i]];
    }
    for (int i = 0; i < 256; ++i) {
      if (!uses[i]) continue;
      const uint8_t* e = pic.palette + 3 * i;
      PaletteBin& b = bins[PaletteKey((static_cast<uint32_t>(e[0]) << 16) | (e[1] << 8) | e[2])];
      b.count += uses[i];
      for (int c = 0; c < 3; ++c) b.sum[c] += uses[i] * e[c];
    }
    return true;
  }
  FilterRowReader read = FilterPickRowReader(pic.bits);
  if (!read) return false;
  if (h->row.count() < static_cast<uint64_t>(width) && !h->row.reset(width)) return false;
  uint32_t* words = h->row.get();
  for (int32_t r = 0; r < height; ++r) {
    read(pic, FilterRow(pic, y + r), x, width, words);
    // Runs of one colour, common in pictures, are counted at once.
    uint32_t colour = words[0] & 0xFFFFFFu;
    uint64_t run = 0;
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t c = words[i] & 0xFFFFFFu;
      if (c != colour) {
        count(bins, colour, run);
        colour = c;
        run = 0;
      }
      ++run;
    }
    count(bins, colour, run);
  }
  return true;
}

void PaletteHistogramRemove(PaletteHistogram* h, const uint8_t* colours, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* c = colours + 3 * i;
    h->bins[PaletteKey((static_cast<uint32_t>(c[0]) << 16) | (c[1] << 8) | c[2])] = PaletteBin{};
  }
}
