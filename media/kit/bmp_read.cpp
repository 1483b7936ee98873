// BMP reading: the Windows and OS/2 headers, 1/2/4/8-bit paletted, 16/24/32-bit (with bit fields) and
// RLE8/RLE4 pictures, bottom-up or top-down.
#include <cstring>

#include "media/kit/formats.h"
#include "util/byteorder.h"

namespace {

constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kMaxHeader = 124;

// Position and width of a bit-field mask; a mask with holes counts from its lowest bit to its highest.
struct Field {
  int shift = 0;
  int bits = 0;  // 0 = absent
};

Field field_of(uint32_t mask) {
  Field f;
  if (!mask) return f;
  while (!(mask & 1)) {
    mask >>= 1;
    ++f.shift;
  }
  while (mask) {
    mask >>= 1;
    ++f.bits;
  }
  return f;
}

// A field's value widened to 8 bits by repeating its bits (5 bits abcde give abcdeabc), or narrowed by
// keeping its top 8.
uint8_t scale(uint32_t value, const Field& f) {
  if (f.bits == 0) return 0;
  if (f.bits >= 8) return static_cast<uint8_t>(value >> (f.bits - 8));
  uint32_t r = 0;
  int filled = 0;
  for (; filled < 8; filled += f.bits) r = r << f.bits | value;
  return static_cast<uint8_t>(r >> (filled - 8));
}

}  // namespace

int bmp_parse(KitReader& in, BmpHeader* h) {
  std::memset(h, 0, sizeof *h);
  uint8_t fh[14];
  if (!in.seek(0) || !in.read_all(fh, sizeof fh) || fh[0] != 'B' || fh[1] != 'M') return KIT_BAD_DATA;
  const uint32_t offset = load_le32(fh + 10);
  uint8_t ih[kMaxHeader] = {};
  if (!in.read_all(ih, 4)) return KIT_BAD_DATA;
  const uint32_t header_size = load_le32(ih);
  if (header_size != kCoreHeader && (header_size < 16 || header_size > 4096)) return KIT_BAD_DATA;
  const uint32_t stored = header_size < kMaxHeader ? header_size : kMaxHeader;
  if (!in.read_all(ih + 4, stored - 4)) return KIT_BAD_DATA;

  int64_t width, height;
  uint32_t planes, bits, compression = 0, used = 0;
  if (header_size == kCoreHeader) {
    width = load_le16(ih + 4);
    height = load_le16(ih + 6);
    planes = load_le16(ih + 8);
    bits = load_le16(ih + 10);
  } else {
    width = static_cast<int32_t>(load_le32(ih + 4));
    height = static_cast<int32_t>(load_le32(ih + 8));
    planes = load_le16(ih + 12);
    bits = load_le16(ih + 14);
    compression = load_le32(ih + 16);  // zero when the header ends before it
    used = load_le32(ih + 32);
  }
  (void)planes;  // some writers store 0; the pixels do not depend on it
  h->top_down = height < 0;
  if (height < 0) height = -height;
  if (!kit_side_ok(width) || !kit_side_ok(height)) return KIT_BAD_DATA;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return KIT_UNSUPPORTED;
  // OS/2 2.x headers (64 bytes) use 3 and 4 for their own Huffman and RLE24 codings.
  if (header_size == 64 && compression >= 3) return KIT_UNSUPPORTED;
  const bool alpha_field = compression == 6;
  if (compression == 6) compression = 3;  // bit fields with alpha: the same reading
  if (compression > 3) return KIT_UNSUPPORTED;
  if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
      (compression == 3 && bits != 16 && bits != 32))
    return KIT_BAD_DATA;
  // Run-length pictures are bottom-up only.
  if (h->top_down && (compression == 1 || compression == 2)) return KIT_BAD_DATA;

  uint64_t after_header = 14 + static_cast<uint64_t>(header_size);
  if (bits == 16 || bits == 32) {
    if (compression == 3) {
      if (header_size >= 52) {
        for (int i = 0; i < 3; ++i) h->masks[i] = load_le32(ih + 40 + 4 * i);
        if (header_size >= 56) h->masks[3] = load_le32(ih + 52);
      } else {
        // The masks follow a shorter header: three, and a fourth for alpha.
        uint8_t m[16] = {};
        const int count = alpha_field ? 4 : 3;
        if (!in.read_all(m, 4 * count)) return KIT_BAD_DATA;
        for (int i = 0; i < count; ++i) h->masks[i] = load_le32(m + 4 * i);
        after_header += 4 * count;
      }
    } else if (bits == 16) {
      h->masks[0] = 0x7C00, h->masks[1] = 0x03E0, h->masks[2] = 0x001F;
    } else {
      // Plain 32-bit pixels have no alpha, whatever a newer header's alpha mask says.
      h->masks[0] = 0xFF0000, h->masks[1] = 0xFF00, h->masks[2] = 0xFF;
    }
    if (bits == 16) {
      for (uint32_t& m : h->masks) m &= 0xFFFF;
    }
  }

  uint64_t pixels_at = after_header;
  if (bits <= 8) {
    const uint32_t entry = header_size == kCoreHeader ? 3 : 4;
    uint64_t count = used ? used : (1u << bits);
    // The palette ends where the pixels begin, when the offset says so.
    if (offset > after_header) {
      const uint64_t room = (offset - after_header) / entry;
      if (count > room) count = room;
    }
    if (count > 256) count = 256;
    uint8_t table[256 * 4];
    if (!in.read_all(table, static_cast<size_t>(count * entry))) return KIT_BAD_DATA;
    for (uint64_t i = 0; i < count; ++i) {
      std::memcpy(h->palette[i], table + i * entry, 3);
      h->palette[i][3] = 0;
    }
    h->colors = static_cast<int32_t>(count);
    pixels_at = after_header + (used ? used : (1u << bits)) * entry;
    if (offset > after_header && pixels_at > offset) pixels_at = offset;
  }
  // A plausible offset wins; a damaged one (inside the headers or past the end) is ignored.
  if (offset >= after_header && offset < in.size()) pixels_at = offset;
  if (pixels_at >= in.size()) return KIT_BAD_DATA;

  h->file_bits = static_cast<int32_t>(bits);
  h->compression = static_cast<int32_t>(compression);
  h->pixel_offset = pixels_at;
  h->info.width = static_cast<int32_t>(width);
  h->info.height = static_cast<int32_t>(height);
  h->info.bits = bits <= 8 ? static_cast<int32_t>(bits) : 24;
  return KIT_OK;
}

namespace {

// Plain and bit-field rows.
int decode_rows(KitReader& in, const BmpHeader& h, KitSink* sink) {
  const int32_t w = h.info.width, ht = h.info.height, bits = h.file_bits;
  const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  KitBuffer<uint8_t> raw = kit_alloc<uint8_t>(stride);
  KitBuffer<uint8_t> out = kit_row_buffer(w, 4);
  if (!raw || !out) return KIT_NO_MEMORY;
  const Field r = field_of(h.masks[0]), g = field_of(h.masks[1]), b = field_of(h.masks[2]),
              a = field_of(h.masks[3]);
  int result = KIT_OK;
  for (int32_t i = 0; i < ht; ++i) {
    if (!in.read_all(raw.get(), static_cast<size_t>(stride))) {
      // A short file leaves the rest of the picture black.
      result = KIT_BAD_DATA;
      break;
    }
    const int32_t y = h.top_down ? i : ht - 1 - i;
    const uint8_t* p = raw.get();
    uint8_t* o = out.get();
    if (bits <= 8) {
      const int per_byte = 8 / bits;
      const uint32_t mask = (1u << bits) - 1;
      for (int32_t x = 0; x < w; ++x) {
        const int shift = 8 - bits * (x % per_byte + 1);
        o[x] = static_cast<uint8_t>((p[x / per_byte] >> shift) & mask);
      }
      sink->put_indices(y, o);
      continue;
    }
    for (int32_t x = 0; x < w; ++x, o += 4) {
      if (bits == 24) {
        std::memcpy(o, p + 3 * x, 3);
        o[3] = 255;
        continue;
      }
      const uint32_t v = bits == 16 ? load_le16(p + 2 * x) : load_le32(p + 4 * x);
      // A field may be absent (zero mask): it reads as 0.
      o[2] = scale((v & h.masks[0]) >> r.shift, r);
      o[1] = scale((v & h.masks[1]) >> g.shift, g);
      o[0] = scale((v & h.masks[2]) >> b.shift, b);
      o[3] = a.bits ? scale((v & h.masks[3]) >> a.shift, a) : 255;
    }
    sink->put_bgra(y, out.get());
  }
  return result;
}

// RLE8 and RLE4: runs, end-of-line, end-of-picture, cursor moves and literal stretches, decoded into a
// whole index plane (pixels a move skips stay 0), bottom-up.
int decode_rle(KitReader& in, const BmpHeader& h, KitSink* sink) {
  const int32_t w = h.info.width, ht = h.info.height;
  const bool four = h.compression == 2;
  KitBuffer<uint8_t> plane = kit_alloc<uint8_t>(static_cast<uint64_t>(w) * ht);
  if (!plane) return KIT_NO_MEMORY;
  int64_t x = 0, row = 0;  // row counts up from the bottom
  auto put = [&](uint8_t v) {
    if (x < w && row < ht) plane[static_cast<size_t>(row * w + x)] = v;
    ++x;
  };
  int result = KIT_BAD_DATA;  // until the end-of-picture code or the last row
  while (row < ht) {
    const int n = in.byte(), c = in.byte();
    if (n < 0 || c < 0) break;
    if (n > 0) {
      for (int i = 0; i < n; ++i) put(four ? static_cast<uint8_t>(i & 1 ? c & 15 : c >> 4) : static_cast<uint8_t>(c));
      continue;
    }
    if (c == 0) {  // end of line
      x = 0;
      ++row;
    } else if (c == 1) {  // end of picture
      result = KIT_OK;
      break;
    } else if (c == 2) {  // move right and up
      const int dx = in.byte(), dy = in.byte();
      if (dx < 0 || dy < 0) break;
      x += dx;
      row += dy;
    } else {  // c literal pixels, padded to a 16-bit boundary
      const int bytes = four ? (c + 1) / 2 : c;
      int v = 0;
      for (int i = 0; i < c; ++i) {
        if (!four || !(i & 1)) {
          v = in.byte();
          if (v < 0) break;
        }
        put(four ? static_cast<uint8_t>(i & 1 ? v & 15 : v >> 4) : static_cast<uint8_t>(v));
      }
      if (v < 0) break;
      if (bytes & 1) in.byte();
    }
  }
  if (row >= ht) result = KIT_OK;
  for (int32_t r = 0; r < ht; ++r) sink->put_indices(ht - 1 - r, plane.get() + static_cast<size_t>(r) * w);
  return result;
}

}  // namespace

int bmp_decode(KitReader& in, const BmpHeader& h, KitSink* sink) {
  const bool indexed = h.file_bits <= 8;
  int result = sink->begin(h.info.width, h.info.height, indexed);
  if (result != KIT_OK) return result;
  if (indexed) sink->palette(h.palette, h.colors);
  if (!in.seek(h.pixel_offset)) return KIT_BAD_DATA;
  return h.compression == 1 || h.compression == 2 ? decode_rle(in, h, sink) : decode_rows(in, h, sink);
}
