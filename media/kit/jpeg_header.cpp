// JPEG header: walks the markers from the start of the file to the frame header and reads the size and
// the number of components. Baseline, extended and progressive Huffman-coded 8-bit files are taken.
#include <cstring>

#include "media/kit/formats.h"
#include "util/byteorder.h"

int jpeg_parse(KitReader& in, JpegHeader* h) {
  std::memset(h, 0, sizeof *h);
  if (in.size() >= KIT_JPEG_MAX_BYTES) return KIT_UNSUPPORTED;
  if (!in.seek(0) || in.byte() != 0xFF || in.byte() != 0xD8) return KIT_BAD_DATA;
  for (;;) {
    // A marker: one or more 0xFF bytes, then its code.
    int c = in.byte();
    if (c != 0xFF) return KIT_BAD_DATA;
    do {
      c = in.byte();
    } while (c == 0xFF);
    if (c < 0) return KIT_BAD_DATA;
    if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;  // markers without a length
    if (c == 0xD9 || c == 0xDA || c == 0xD8) return KIT_BAD_DATA;  // no frame header before the data
    uint8_t len[2];
    if (!in.read_all(len, 2)) return KIT_BAD_DATA;
    const uint32_t length = load_be16(len);
    if (length < 2) return KIT_BAD_DATA;
    const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
    if (!frame) {
      if (!in.skip(length - 2)) return KIT_BAD_DATA;
      continue;
    }
    uint8_t f[6];
    if (length < 8 || !in.read_all(f, sizeof f)) return KIT_BAD_DATA;
    if (c != 0xC0 && c != 0xC1 && c != 0xC2) return KIT_UNSUPPORTED;  // lossless, hierarchical, arithmetic
    const int64_t height = load_be16(f + 1), width = load_be16(f + 3);
    const int components = f[5];
    if (f[0] != 8) return KIT_UNSUPPORTED;
    if (!kit_side_ok(width) || !kit_side_ok(height)) return KIT_BAD_DATA;
    if (components != 1 && components != 3 && components != 4) return KIT_UNSUPPORTED;
    h->components = components;
    h->progressive = c == 0xC2;
    h->info.width = static_cast<int32_t>(width);
    h->info.height = static_cast<int32_t>(height);
    h->info.bits = components == 1 ? 8 : 24;
    return KIT_OK;
  }
}
