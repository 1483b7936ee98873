// Stand-in for the frame filters until they are part of this library: resizes to the scaled size by
// taking the nearest source pixel (into 32-bit pixels) and applies no filter.
#include <cstring>

#include "media/deliver/filter_chain.h"
#include "util/utilmalloc.h"

namespace {

// Converts pixel x of a source row to 0x00RRGGBB. 8 bits read source_palette as red, green, blue;
// 16 bits as 5-5-5 shifted left by 3, so 31 becomes 248, not 255; 32 bits are copied with their
// top byte.
uint32_t read_pixel(const GFILE* g, const uint8_t* row, int32_t x) {
  switch (g->bits) {
    case 8: {
      const uint8_t* c = g->source_palette + 3 * row[x];
      return static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
    }
    case 16: {
      const uint32_t v = static_cast<uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
      return ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
    }
    case 24:
      return static_cast<uint32_t>(row[3 * x + 2]) << 16 | static_cast<uint32_t>(row[3 * x + 1]) << 8 | row[3 * x];
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
  }
}

}  // namespace

// Resizes by nearest source pixel and ignores the filter arguments.
void gfile_filter_chain(GFILE* g, const GFileFilters&) {
  const int32_t w = g->scaled_width, h = g->scaled_height;
  // A picture already at the scaled size keeps its depth and buffer.
  if (!g->picture || (g->picture_width == w && g->picture_height == h)) return;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * 4 + 4;
  // work[0] is allocated on first need and kept until gfile_filter_release; if allocation fails
  // the picture stays as read.
  if (!g->work[0]) g->work[0] = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(size)));
  if (!g->work[0]) return;
  uint32_t* out = reinterpret_cast<uint32_t*>(g->work[0]);
  for (int32_t y = 0; y < h; ++y) {
    // Source row and column are y × height / h and x × width / w in 64 bits; a 100-wide picture
    // scaled to 40 takes column 39 × 100 / 40 = 97 for x = 39.
    const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * g->picture_height / h);
    const uint8_t* row = g->picture + static_cast<ptrdiff_t>(sy) * g->picture_pitch;
    for (int32_t x = 0; x < w; ++x) {
      out[static_cast<size_t>(y) * w + x] = read_pixel(g, row, static_cast<int32_t>(static_cast<int64_t>(x) * g->picture_width / w));
    }
  }
  // The work buffer becomes the current picture: pitch w × 4, 32 bits.
  g->work_current = 0;
  g->picture = g->work[0];
  g->picture_pitch = static_cast<ptrdiff_t>(w) * 4;
  g->picture_width = w;
  g->picture_height = h;
  g->bits = 32;
}

// Frees both work buffers; the nulls let a later gfile_filter_chain allocate again.
void gfile_filter_release(GFILE* g) {
  utilfree(g->work[0]);
  utilfree(g->work[1]);
  g->work[0] = g->work[1] = nullptr;
}
