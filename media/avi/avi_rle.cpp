// Run-length decoding of RLE8 and RLE4 bitmap frames.
#include "media/avi/avi_rle.h"

void avi_rle_decode(const uint8_t* data, size_t size, int bits, uint8_t* rows, size_t pitch, int32_t width,
                    int32_t height) {
  const bool four = bits == 4;
  int64_t x = 0, y = 0;
  size_t i = 0;
  // Each step takes at least two bytes of data.
  while (i + 2 <= size && y < height) {
    const uint32_t count = data[i], value = data[i + 1];
    i += 2;
    uint8_t* row = rows + static_cast<size_t>(y) * pitch;
    if (count > 0) {  // a run: one value (RLE4: two alternating nibbles, the high one first)
      for (uint32_t k = 0; k < count; ++k, ++x) {
        if (x < width) row[x] = static_cast<uint8_t>(four ? ((k & 1) ? value & 15 : value >> 4) : value);
      }
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta: right and up
      if (i + 2 > size) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // absolute: value pixels, stored in whole 16-bit words
      const size_t bytes = four ? (value + 1) / 2 : value;
      const size_t stored = (bytes + 1) & ~size_t{1};
      if (bytes > size - i) break;
      for (uint32_t k = 0; k < value; ++k, ++x) {
        const uint8_t b = data[i + (four ? k / 2 : k)];
        if (x < width) row[x] = static_cast<uint8_t>(four ? ((k & 1) ? b & 15 : b >> 4) : b);
      }
      i += stored < size - i ? stored : size - i;
    }
  }
}
