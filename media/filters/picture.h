// Pictures as the frame filters and the palette analysis see them: a view of rows of 8-, 16-, 24- or
// 32-bit pixels, and the readers that turn any of them into 0xAARRGGBB words.
#pragma once

#include <cstddef>
#include <cstdint>

// A view of a picture in memory; the view owns nothing. 16-, 24- and 32-bit pixels are little-endian
// words: 16 bits 0RRRRRGGGGGBBBBB, 24 bits the bytes blue, green, red, 32 bits 0xAARRGGBB.
struct FilterPicture {
  const uint8_t* top = nullptr;      // first byte of the top row
  ptrdiff_t pitch = 0;               // bytes from a row to the one below it (negative when stored bottom-up)
  int32_t width = 0, height = 0;     // pixels
  int32_t bits = 0;                  // 8, 16, 24 or 32
  const uint8_t* palette = nullptr;  // 8 bits: 256 entries of red, green, blue; unused otherwise
};

// The first byte of a row.
inline const uint8_t* FilterRow(const FilterPicture& pic, int32_t y) {
  return pic.top + static_cast<ptrdiff_t>(y) * pic.pitch;
}

// A 5-bit level widened to 8 bits with its own top bits, so that 31 gives 255.
inline uint32_t FilterWiden5(uint32_t v) { return (v << 3) | (v >> 2); }

// Reads count pixels of one row, from column x on, as 0xAARRGGBB words: 8 bits through the palette and
// 16 and 24 bits with alpha 0, 32 bits as they are. row is FilterRow(pic, y).
typedef void (*FilterRowReader)(const FilterPicture& pic, const uint8_t* row, int32_t x, int32_t count,
                                uint32_t* out);

// The row reader for a bit depth (8, 16, 24 or 32), or null for any other.
FilterRowReader FilterPickRowReader(int32_t bits);

// One pixel as 0xAARRGGBB, read the plain way (the reference the row readers are tested against).
uint32_t FilterReadPixel(const FilterPicture& pic, int32_t y, int32_t x);
