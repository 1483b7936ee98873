// PCX writing: version 5, run-length coded, 8-bit pictures as one plane with the 256-colour palette at
// the end, 24-bit pictures as three planes; lines padded to an even number of bytes.
#include <cstring>

#include "media/kit/buffer.h"
#include "media/kit/encoders.h"
#include "media/kit/picture.h"
#include "util/byteorder.h"

namespace {

// One plane's line: runs of up to 63 bytes; a single byte of 0xC0 or above is written as a run of one.
void put_runs(KitWriter& out, const uint8_t* line, int32_t n) {
  for (int32_t i = 0; i < n;) {
    int32_t run = 1;
    while (i + run < n && run < 63 && line[i + run] == line[i]) ++run;
    if (run > 1 || line[i] >= 0xC0) out.put8(0xC0 | static_cast<uint32_t>(run));
    out.put8(line[i]);
    i += run;
  }
}

}  // namespace

int pcx_write(KitWriter& out, const KitImage* image) {
  if (image->bits != 8 && image->bits != 24) return KIT_UNSUPPORTED;
  const int32_t w = image->width, h = image->height;
  const int planes = image->bits == 8 ? 1 : 3;
  const int32_t bytes_per_line = (w + 1) & ~1;
  uint8_t hd[128] = {};
  hd[0] = 0x0A;
  hd[1] = 5;
  hd[2] = 1;
  hd[3] = 8;
  store_le16(hd + 8, static_cast<uint32_t>(w - 1));
  store_le16(hd + 10, static_cast<uint32_t>(h - 1));
  store_le16(hd + 12, 72);
  store_le16(hd + 14, 72);
  if (planes == 1) {
    for (int i = 0; i < 16; ++i) {
      hd[16 + 3 * i] = image->palette[i][2];
      hd[17 + 3 * i] = image->palette[i][1];
      hd[18 + 3 * i] = image->palette[i][0];
    }
  }
  hd[65] = static_cast<uint8_t>(planes);
  store_le16(hd + 66, static_cast<uint32_t>(bytes_per_line));
  store_le16(hd + 68, 1);
  out.put(hd, sizeof hd);

  KitBuffer<uint8_t> line = kit_alloc<uint8_t>(static_cast<uint64_t>(bytes_per_line));
  if (!line) return KIT_NO_MEMORY;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = kit_row_from_top(image, y);
    for (int p = 0; p < planes; ++p) {
      uint8_t* l = line.get();
      if (planes == 1) {
        std::memcpy(l, row, static_cast<size_t>(w));
      } else {
        for (int32_t x = 0; x < w; ++x) l[x] = row[3 * x + 2 - p];  // red, green, blue planes
      }
      if (bytes_per_line > w) l[w] = 0;
      put_runs(out, l, bytes_per_line);
    }
  }
  if (planes == 1) {
    out.put8(0x0C);
    for (int i = 0; i < 256; ++i) {
      const uint8_t rgb[3] = {image->palette[i][2], image->palette[i][1], image->palette[i][0]};
      out.put(rgb, 3);
    }
  }
  return KIT_OK;
}
