// Packed bitmaps: header, colour table and rows, and their conversion into pictures.
#include "media/vfw/dib.h"

#include <cstring>

#include "util/byteorder.h"

namespace {

// Compression codes of the bitmap header: uncompressed, and explicit colour masks.
constexpr uint32_t kRgb = 0, kBitfields = 3;

}  // namespace

bool dib_parse(const uint8_t* dib, size_t available, DibFrame* f) {
  if (!dib || available < 40) return false;
  const uint32_t header = load_le32(dib);
  // The header size field must be at least the 40-byte basic header and must lie inside the data.
  if (header < 40 || header > available) return false;
  const int32_t width = static_cast<int32_t>(load_le32(dib + 4));
  const int32_t height = static_cast<int32_t>(load_le32(dib + 8));
  const uint32_t bits = load_le16(dib + 14);
  const uint32_t compression = load_le32(dib + 16);
  const uint32_t used = load_le32(dib + 32);
  // A negative height means the rows are stored top-down; its magnitude is the real height.
  if (width <= 0 || width > DIB_MAX_SIDE || height == 0 || height < -DIB_MAX_SIDE || height > DIB_MAX_SIDE) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  std::memset(f, 0, sizeof *f);
  f->width = width;
  f->height = height < 0 ? -height : height;
  f->top_down = height < 0;
  f->bits = static_cast<int32_t>(bits);
  f->table_offset = header;
  size_t table = 0;
  if (compression == kBitfields) {
    if (bits != 16 && bits != 32) return false;
    // The masks follow a 40-byte header; larger headers carry them inside.
    const size_t masks_at = 40;
    if (available < masks_at + 12) return false;
    const uint32_t red = load_le32(dib + masks_at), green = load_le32(dib + masks_at + 4),
                   blue = load_le32(dib + masks_at + 8);
    // Only three mask sets are accepted: 5-6-5 and 5-5-5 at 16 bits, and 8-8-8 at 32 bits. Only
    // 5-6-5 is flagged for conversion.
    if (bits == 16 && red == 0xF800 && green == 0x07E0 && blue == 0x001F) {
      f->rgb565 = true;
    } else if (!(bits == 16 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F) &&
               !(bits == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF)) {
      return false;
    }
    // With a 40-byte header, the 12 mask bytes sit between the header and the pixels.
    if (header == 40) table = 12;
  } else if (compression != kRgb) {
    return false;
  } else if (bits <= 8) {
    const uint32_t most = 1u << bits;
    // A used count of 0, or one above 2^bits, means the full table; for 4 bits that is 16 entries,
    // or 64 bytes.
    f->colours = (used == 0 || used > most) ? most : used;
    table = static_cast<size_t>(f->colours) * 4;
  } else if (used <= 256) {
    table = static_cast<size_t>(used) * 4;  // an optional palette of a true-colour frame
  } else {
    return false;
  }
  f->pixel_offset = header + table;
  // Rows are padded to 4 bytes. Width 3 at 24 bits is 72 bits, and (72+31)/32 = 3 words, which is
  // 12 bytes.
  f->row_bytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const uint64_t rows = static_cast<uint64_t>(f->row_bytes) * static_cast<uint64_t>(f->height);
  // Compares against available minus the offset so the sum cannot overflow.
  if (f->pixel_offset > available || rows > available - f->pixel_offset) return false;
  f->size = f->pixel_offset + static_cast<size_t>(rows);
  // Pictures come out as 8-bit indices, as 32 bits for 5-6-5, or at the stored depth.
  f->picture_bits = bits <= 8 ? 8 : (f->rgb565 ? 32 : static_cast<int32_t>(bits));
  return true;
}

bool dib_palette(const uint8_t* dib, const DibFrame& f, uint8_t* out) {
  uint8_t palette[768] = {};
  const uint8_t* table = dib + f.table_offset;
  // Table entries are blue, green, red and spare. The output is 256 red-green-blue triples, and
  // entries past colours stay zero.
  for (uint32_t i = 0; i < f.colours && i < 256; ++i) {
    palette[3 * i] = table[4 * i + 2];
    palette[3 * i + 1] = table[4 * i + 1];
    palette[3 * i + 2] = table[4 * i];
  }
  // Reports a change only when the new palette differs from what out held, then overwrites out
  // either way.
  const bool changed = std::memcmp(palette, out, sizeof palette) != 0;
  std::memcpy(out, palette, sizeof palette);
  return changed;
}

size_t dib_picture_scratch(const DibFrame& f) {
  // 1- and 4-bit frames expand to one byte per pixel and 5-6-5 to four bytes; 0 means the stored
  // rows are used as they are.
  if (f.bits == 1 || f.bits == 4) return static_cast<size_t>(f.width) * f.height;
  if (f.rgb565) return static_cast<size_t>(f.width) * 4 * f.height;
  return 0;
}

const uint8_t* dib_picture(const uint8_t* dib, const DibFrame& f, uint8_t* scratch, ptrdiff_t* pitch) {
  const uint8_t* rows = dib + f.pixel_offset;
  const ptrdiff_t stored = static_cast<ptrdiff_t>(f.row_bytes);
  // The top row and the step to the row below, as stored.
  const uint8_t* top = f.top_down ? rows : rows + (f.height - 1) * stored;
  const ptrdiff_t step = f.top_down ? stored : -stored;
  if (dib_picture_scratch(f) == 0) {
    *pitch = step;
    return top;
  }
  const int32_t w = f.width;
  for (int32_t y = 0; y < f.height; ++y) {
    const uint8_t* src = top + y * step;
    if (f.rgb565) {
      uint8_t* out = scratch + static_cast<size_t>(y) * w * 4;
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = load_le16(src + 2 * x);
        const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        // Widens each field by repeating its high bits: red 31 gives 248|7 = 255, green 63 gives
        // 252|3 = 255, and 0 stays 0.
        store_le32(out + 4 * x, (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2));
      }
    } else {
      uint8_t* out = scratch + static_cast<size_t>(y) * w;
      const int32_t per_byte = 8 / f.bits;
      const uint32_t mask = (1u << f.bits) - 1;
      for (int32_t x = 0; x < w; ++x) {
        // At 4 bits two pixels share a byte, so x 0 shifts by 4 and x 1 by 0; at 1 bit, x 0 shifts
        // by 7.
        const int32_t shift = 8 - f.bits * (x % per_byte + 1);  // the leftmost pixel is in the high bits
        out[x] = static_cast<uint8_t>((src[x / per_byte] >> shift) & mask);
      }
    }
  }
  *pitch = f.rgb565 ? static_cast<ptrdiff_t>(w) * 4 : w;
  // Converted rows are packed without padding, so the pitch is the width times the bytes per
  // pixel.
  return scratch;
}
