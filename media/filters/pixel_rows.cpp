// Row readers of the frame filters: 8-, 16-, 24- and 32-bit rows to 0xAARRGGBB words.
#include <cstring>

#include "media/filters/picture.h"

namespace {

// Builds the little-endian 16-bit word from two separate bytes, so the row pointer needs no
// particular alignment.
uint32_t load16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }

// Spreads the 5-bit fields (red bits 10..14, green 5..9, blue 0..4) over 8 bits each and ignores
// bit 15, leaving alpha 0; for example 0x7FFF gives 0x00FFFFFF.
uint32_t rgb555(uint32_t v) {
  return (FilterWiden5((v >> 10) & 31) << 16) | (FilterWiden5((v >> 5) & 31) << 8) | FilterWiden5(v & 31);
}

// Palette entries are stored red, green, blue, so e[0] goes to bits 16..23; alpha is 0.
void read8(const FilterPicture& pic, const uint8_t* row, int32_t x, int32_t count, uint32_t* out) {
  const uint8_t* pal = pic.palette;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = pal + 3 * row[x + i];
    out[i] = (static_cast<uint32_t>(e[0]) << 16) | (e[1] << 8) | e[2];
  }
}

void read16(const FilterPicture&, const uint8_t* row, int32_t x, int32_t count, uint32_t* out) {
  // A table of the 32768 colours would cost 128 KB per process for little gain at these sizes.
  for (int32_t i = 0; i < count; ++i) out[i] = rgb555(load16(row + 2 * (x + i)));
}

// Stored bytes are blue, green, red, so p[2] becomes the red byte of the word and alpha stays 0.
void read24(const FilterPicture&, const uint8_t* row, int32_t x, int32_t count, uint32_t* out) {
  const uint8_t* p = row + 3 * x;
  for (int32_t i = 0; i < count; ++i, p += 3) out[i] = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
}

// The bytes are copied as they are, so the words read as 0xAARRGGBB only on a little-endian host.
void read32(const FilterPicture&, const uint8_t* row, int32_t x, int32_t count, uint32_t* out) {
  std::memcpy(out, row + 4 * static_cast<ptrdiff_t>(x), 4 * static_cast<size_t>(count));
}

}  // namespace

FilterRowReader FilterPickRowReader(int32_t bits) {
  switch (bits) {
    case 8: return read8;
    case 16: return read16;
    case 24: return read24;
    case 32: return read32;
    default: return nullptr;
  }
}

// Gives the same words as the row readers, one pixel at a time; any unknown depth gives 0.
uint32_t FilterReadPixel(const FilterPicture& pic, int32_t y, int32_t x) {
  const uint8_t* row = FilterRow(pic, y);
  switch (pic.bits) {
    case 8: {
      const uint8_t* e = pic.palette + 3 * row[x];
      return (static_cast<uint32_t>(e[0]) << 16) | (e[1] << 8) | e[2];
    }
    case 16: return rgb555(load16(row + 2 * x));
    case 24: return (static_cast<uint32_t>(row[3 * x + 2]) << 16) | (row[3 * x + 1] << 8) | row[3 * x];
    case 32: {
      const uint8_t* p = row + 4 * static_cast<ptrdiff_t>(x);
      // Assembled byte by byte, so the result does not depend on the host's byte order.
      return static_cast<uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    default: return 0;
  }
}
