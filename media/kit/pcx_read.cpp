// PCX reading: 1-, 2-, 4- and 8-bit single-plane pictures, 2 to 4 one-bit planes (up to 16 colours),
// and 24-bit colour in three 8-bit planes (a fourth plane is alpha); run-length coded or plain.
#include <cstring>

#include "media/kit/formats.h"
#include "util/byteorder.h"

namespace {

constexpr int kHeader = 128;
constexpr int kEndPalette = 769;  // 0x0C and 256 red, green, blue entries, at the end of the file

// bits per pixel as delivered for each layout; 0 = not supported.
int layout_bits(int plane_bits, int planes) {
  if (planes == 1 && (plane_bits == 1 || plane_bits == 2 || plane_bits == 4 || plane_bits == 8)) return plane_bits;
  if (plane_bits == 1 && planes >= 2 && planes <= 4) return planes;
  if (plane_bits == 8 && (planes == 3 || planes == 4)) return 24;
  return 0;
}

}  // namespace

int pcx_parse(KitReader& in, PcxHeader* h) {
  std::memset(h, 0, sizeof *h);
  uint8_t hd[kHeader];
  if (!in.seek(0) || !in.read_all(hd, sizeof hd) || hd[0] != 0x0A || hd[2] > 1) return KIT_BAD_DATA;
  const int plane_bits = hd[3], planes = hd[65];
  const int64_t width = int64_t(load_le16(hd + 8)) - load_le16(hd + 4) + 1;
  const int64_t height = int64_t(load_le16(hd + 10)) - load_le16(hd + 6) + 1;
  const int64_t bytes_per_line = load_le16(hd + 66);
  if (!kit_side_ok(width) || !kit_side_ok(height)) return KIT_BAD_DATA;
  const int bits = layout_bits(plane_bits, planes);
  if (!bits) return KIT_UNSUPPORTED;
  if (bytes_per_line < (width * plane_bits + 7) / 8) return KIT_BAD_DATA;

  h->plane_bits = plane_bits;
  h->planes = planes;
  h->bytes_per_line = static_cast<int32_t>(bytes_per_line);
  h->rle = hd[2] == 1;
  h->info.width = static_cast<int32_t>(width);
  h->info.height = static_cast<int32_t>(height);
  h->info.bits = bits;
  if (bits > 8) return KIT_OK;

  if (bits == 8) {
    // The 256-colour palette at the end; without it the picture is grey.
    uint8_t tail[kEndPalette];
    const uint64_t size = in.size();
    if (size >= kHeader + kEndPalette && in.seek(size - kEndPalette) && in.read_all(tail, sizeof tail) &&
        tail[0] == 0x0C) {
      for (int i = 0; i < 256; ++i) {
        h->palette[i][0] = tail[1 + 3 * i + 2];
        h->palette[i][1] = tail[1 + 3 * i + 1];
        h->palette[i][2] = tail[1 + 3 * i];
      }
    } else {
      for (int i = 0; i < 256; ++i) h->palette[i][0] = h->palette[i][1] = h->palette[i][2] = static_cast<uint8_t>(i);
    }
    h->colors = 256;
    return KIT_OK;
  }
  // Up to 16 colours from the header. A one-bit picture whose two entries are alike (commonly both
  // black) is black and white.
  const int colors = 1 << bits;
  const uint8_t* map = hd + 16;
  if (bits == 1 && std::memcmp(map, map + 3, 3) == 0) {
    static const uint8_t bw[6] = {0, 0, 0, 255, 255, 255};
    map = bw;
  }
  for (int i = 0; i < colors; ++i) {
    h->palette[i][0] = map[3 * i + 2];
    h->palette[i][1] = map[3 * i + 1];
    h->palette[i][2] = map[3 * i];
  }
  h->colors = colors;
  return KIT_OK;
}

int pcx_decode(KitReader& in, const PcxHeader& h, KitSink* sink) {
  const int32_t w = h.info.width, ht = h.info.height;
  const bool indexed = h.info.bits <= 8;
  int result = sink->begin(w, ht, indexed);
  if (result != KIT_OK) return result;
  if (indexed) sink->palette(h.palette, h.colors);
  const uint64_t line = static_cast<uint64_t>(h.bytes_per_line) * h.planes;
  KitBuffer<uint8_t> raw = kit_alloc<uint8_t>(line);
  KitBuffer<uint8_t> out = kit_row_buffer(w, 4);
  if (!raw || !out || !in.seek(kHeader)) return raw && out ? KIT_BAD_DATA : KIT_NO_MEMORY;

  // Runs may run on from one line into the next, so the stream is decoded as one.
  int run = 0, value = 0;
  result = KIT_OK;
  for (int32_t y = 0; y < ht && result == KIT_OK; ++y) {
    uint8_t* r = raw.get();
    for (uint64_t i = 0; i < line; ++i) {
      if (run == 0) {
        int c = in.byte();
        if (c < 0) {
          result = KIT_BAD_DATA;
          break;
        }
        if (h.rle && (c & 0xC0) == 0xC0) {
          run = c & 0x3F;
          c = in.byte();
          if (c < 0) {
            result = KIT_BAD_DATA;
            break;
          }
          if (run == 0) {  // an empty run carries no pixel
            --i;
            continue;
          }
        } else {
          run = 1;
        }
        value = c;
      }
      r[i] = static_cast<uint8_t>(value);
      --run;
    }
    if (result != KIT_OK) break;
    uint8_t* o = out.get();
    const int32_t bpl = h.bytes_per_line;
    if (h.info.bits > 8) {
      for (int32_t x = 0; x < w; ++x) {
        o[4 * x + 2] = r[x];
        o[4 * x + 1] = r[bpl + x];
        o[4 * x + 0] = r[2 * bpl + x];
        o[4 * x + 3] = h.planes == 4 ? r[3 * bpl + x] : 255;
      }
      sink->put_bgra(y, o);
      continue;
    }
    const int pb = h.plane_bits;
    for (int32_t x = 0; x < w; ++x) {
      int v = 0;
      for (int p = 0; p < h.planes; ++p) {
        const int bit = x * pb;
        const int sample = (r[p * bpl + bit / 8] >> (8 - pb - bit % 8)) & ((1 << pb) - 1);
        v |= sample << (p * pb);
      }
      o[x] = static_cast<uint8_t>(v);
    }
    sink->put_indices(y, o);
  }
  return result;
}
