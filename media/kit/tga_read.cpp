// TGA reading: colour-mapped (types 1 and 9), true-colour 15/16/24/32-bit (2 and 10) and grey 8-bit or
// grey with alpha 16-bit (3 and 11), run-length coded or plain, in any of the four row and column orders.
#include <cstring>

#include "media/kit/formats.h"
#include "util/byteorder.h"

namespace {

constexpr int kHeader = 18;

// A 15/16-bit pixel (x, then 5 bits each of red, green, blue) as blue, green, red, alpha; each 5-bit
// value v becomes v × 255 / 31, rounded down, as the common readers of these files show it.
void from16(uint32_t v, bool alpha, uint8_t* o) {
  const auto expand = [](uint32_t c) { return static_cast<uint8_t>(c * 255 / 31); };
  o[0] = expand(v & 31);
  o[1] = expand(v >> 5 & 31);
  o[2] = expand(v >> 10 & 31);
  o[3] = alpha ? (v & 0x8000 ? 255 : 0) : 255;
}

}  // namespace

int tga_parse(KitReader& in, TgaHeader* h) {
  std::memset(h, 0, sizeof *h);
  uint8_t hd[kHeader];
  if (!in.seek(0) || !in.read_all(hd, sizeof hd)) return KIT_BAD_DATA;
  const int id_length = hd[0], map_type = hd[1], type = hd[2];
  const uint32_t map_first = load_le16(hd + 3), map_length = load_le16(hd + 5), map_bits = hd[7];
  const int64_t width = load_le16(hd + 12), height = load_le16(hd + 14);
  const int depth = hd[16], descriptor = hd[17];
  if (map_type > 1) return KIT_BAD_DATA;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return KIT_UNSUPPORTED;
  if (!kit_side_ok(width) || !kit_side_ok(height)) return KIT_BAD_DATA;
  const int base = type & 7;
  if ((base == 1 && (depth != 8 || map_type != 1)) || (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) ||
      (base == 3 && depth != 8 && depth != 16))
    return KIT_UNSUPPORTED;
  if (map_type == 1 && map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32) return KIT_BAD_DATA;

  h->type = type;
  h->depth = depth;
  h->rle = type >= 9;
  h->top_down = descriptor & 0x20;
  h->right_to_left = descriptor & 0x10;
  h->info.width = static_cast<int32_t>(width);
  h->info.height = static_cast<int32_t>(height);
  h->info.alpha_bits = descriptor & 15;
  if (!in.skip(id_length)) return KIT_BAD_DATA;

  // The colour map (also present, and skipped, in some true-colour files).
  const uint32_t entry = (map_bits + 7) / 8;
  if (map_type == 1) {
    if (base == 1) {
      for (uint32_t i = 0; i < map_length; ++i) {
        uint8_t e[4] = {0, 0, 0, 255};
        if (!in.read_all(e, entry)) return KIT_BAD_DATA;
        const uint32_t index = map_first + i;
        if (index > 255) continue;
        if (entry == 2) {
          from16(load_le16(e), false, h->palette[index]);
        } else {
          std::memcpy(h->palette[index], e, 3);
        }
        h->palette[index][3] = 0;
      }
      h->colors = map_first + map_length > 256 ? 256 : static_cast<int32_t>(map_first + map_length);
    } else if (!in.skip(static_cast<uint64_t>(map_length) * entry)) {
      return KIT_BAD_DATA;
    }
  }
  if (base == 3 && depth == 8) {
    for (int i = 0; i < 256; ++i) h->palette[i][0] = h->palette[i][1] = h->palette[i][2] = static_cast<uint8_t>(i);
    h->colors = 256;
  }
  h->info.bits = depth == 8 ? 8 : 24;
  h->pixel_offset = in.tell();
  return KIT_OK;
}

int tga_decode(KitReader& in, const TgaHeader& h, KitSink* sink) {
  const int32_t w = h.info.width, ht = h.info.height;
  const bool indexed = h.depth == 8;
  int result = sink->begin(w, ht, indexed);
  if (result != KIT_OK) return result;
  if (indexed) sink->palette(h.palette, h.colors);
  const int size = (h.depth + 7) / 8;
  const bool grey = (h.type & 7) == 3;
  const bool alpha = h.info.alpha_bits > 0;
  KitBuffer<uint8_t> raw = kit_row_buffer(w, size);
  KitBuffer<uint8_t> out = kit_row_buffer(w, 4);
  if (!raw || !out) return KIT_NO_MEMORY;
  if (!in.seek(h.pixel_offset)) return KIT_BAD_DATA;

  // Packets may run on from one row into the next, so the stream is decoded as one.
  int run = 0;        // pixels left in the current packet
  bool repeat = false;
  uint8_t pixel[4] = {};
  result = KIT_OK;
  for (int32_t i = 0; i < ht && result == KIT_OK; ++i) {
    uint8_t* r = raw.get();
    if (!h.rle) {
      if (!in.read_all(r, static_cast<size_t>(w) * size)) result = KIT_BAD_DATA;
    } else {
      for (int32_t x = 0; x < w; ++x) {
        if (run == 0) {
          const int c = in.byte();
          if (c < 0) {
            result = KIT_BAD_DATA;
            break;
          }
          run = (c & 0x7F) + 1;
          repeat = c & 0x80;
          if (repeat && !in.read_all(pixel, size)) {
            result = KIT_BAD_DATA;
            break;
          }
        }
        if (!repeat && !in.read_all(pixel, size)) {
          result = KIT_BAD_DATA;
          break;
        }
        std::memcpy(r + static_cast<size_t>(x) * size, pixel, size);
        --run;
      }
    }
    if (result != KIT_OK) break;
    const int32_t y = h.top_down ? i : ht - 1 - i;
    uint8_t* o = out.get();
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = r + static_cast<size_t>(h.right_to_left ? w - 1 - x : x) * size;
      if (indexed) {
        o[x] = p[0];
      } else if (grey) {  // grey and alpha
        o[4 * x] = o[4 * x + 1] = o[4 * x + 2] = p[0];
        o[4 * x + 3] = alpha ? p[1] : 255;
      } else if (size == 2) {
        from16(load_le16(p), alpha, o + 4 * x);
      } else {
        std::memcpy(o + 4 * x, p, 3);
        o[4 * x + 3] = size == 4 && alpha ? p[3] : 255;
      }
    }
    if (indexed) {
      sink->put_indices(y, o);
    } else {
      sink->put_bgra(y, o);
    }
  }
  return result;
}
