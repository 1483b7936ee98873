// TGA writing: 8-bit pictures colour-mapped (types 1 and 9) with a 24-bit map, 24- and 32-bit pictures
// true-colour (types 2 and 10; 32 bits with 8 alpha bits); rows bottom-up as the kit stores them, run-
// length packets never crossing a row.
#include <cstring>

#include "media/kit/encoders.h"
#include "media/kit/picture.h"
#include "util/byteorder.h"

namespace {

// One row of n pixels of size bytes: runs of 2 to 128 equal pixels, raw stretches of up to 128 pixels.
void put_packets(KitWriter& out, const uint8_t* row, int32_t n, int size) {
  const auto same = [&](int32_t a, int32_t b) { return std::memcmp(row + a * size, row + b * size, size) == 0; };
  int32_t i = 0;
  while (i < n) {
    int32_t run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    if (run >= 2) {
      out.put8(0x80 | static_cast<uint32_t>(run - 1));
      out.put(row + i * size, size);
      i += run;
      continue;
    }
    // A raw stretch ends where a run of two begins.
    int32_t raw = 1;
    while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1))) ++raw;
    out.put8(static_cast<uint32_t>(raw - 1));
    out.put(row + i * size, static_cast<size_t>(raw) * size);
    i += raw;
  }
}

}  // namespace

int tga_write(KitWriter& out, const KitImage* image, bool rle) {
  const int bits = image->bits;
  if (bits != 8 && bits != 24 && bits != 32) return KIT_UNSUPPORTED;
  const bool mapped = bits == 8;
  const int colors = mapped ? kit_palette_needed(image) : 0;
  uint8_t hd[18] = {};
  hd[1] = mapped ? 1 : 0;
  hd[2] = static_cast<uint8_t>((mapped ? 1 : 2) + (rle ? 8 : 0));
  store_le16(hd + 5, static_cast<uint32_t>(colors));
  hd[7] = mapped ? 24 : 0;
  store_le16(hd + 12, static_cast<uint32_t>(image->width));
  store_le16(hd + 14, static_cast<uint32_t>(image->height));
  hd[16] = static_cast<uint8_t>(bits);
  hd[17] = bits == 32 ? 8 : 0;  // alpha bits; bottom-up, left to right
  out.put(hd, sizeof hd);
  for (int i = 0; i < colors; ++i) out.put(image->palette[i], 3);
  const int size = bits / 8;
  for (int32_t r = 0; r < image->height; ++r) {
    const uint8_t* row = image->pixels + static_cast<int64_t>(r) * image->pitch;
    if (rle) {
      put_packets(out, row, image->width, size);
    } else {
      out.put(row, static_cast<size_t>(image->width) * size);
    }
  }
  return KIT_OK;
}
