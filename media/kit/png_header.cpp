// PNG header: the signature and the IHDR chunk that must come first.
#include <cstring>

#include "media/kit/formats.h"
#include "util/byteorder.h"

namespace {

bool depth_allowed(int type, int depth) {
  switch (type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

}  // namespace

int png_parse(KitReader& in, PngHeader* h) {
  std::memset(h, 0, sizeof *h);
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t hd[8 + 8 + 13];
  if (!in.seek(0) || !in.read_all(hd, sizeof hd) || std::memcmp(hd, signature, 8) != 0) return KIT_BAD_DATA;
  if (load_be32(hd + 8) != 13 || std::memcmp(hd + 12, "IHDR", 4) != 0) return KIT_BAD_DATA;
  const uint8_t* ih = hd + 16;
  const int64_t width = load_be32(ih), height = load_be32(ih + 4);
  const int depth = ih[8], type = ih[9];
  if (!kit_side_ok(width) || !kit_side_ok(height)) return KIT_BAD_DATA;
  if (!depth_allowed(type, depth) || ih[10] != 0 || ih[11] != 0 || ih[12] > 1) return KIT_BAD_DATA;
  h->depth = depth;
  h->color_type = type;
  h->interlaced = ih[12] == 1;
  h->info.width = static_cast<int32_t>(width);
  h->info.height = static_cast<int32_t>(height);
  // Paletted and grey pictures come as indices (16-bit grey as 8-bit); the rest as colour.
  h->info.bits = type == 3 ? depth : type == 0 ? (depth > 8 ? 8 : depth) : 24;
  return KIT_OK;
}
