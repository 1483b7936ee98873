// Row converters of frame delivery.
#include "media/deliver/convert.h"

#include <cstring>

#include "media/deliver/palette.h"
#include "media/filters/picture.h"

namespace {

// Writes v as pixel x of a 32-bit row through memcpy, so dst needs no 4-byte alignment; the bytes
// land in the host's order.
void store32(uint8_t* dst, int32_t x, uint32_t v) { std::memcpy(dst + 4 * static_cast<size_t>(x), &v, 4); }

// Looks each 8-bit index up in c->lut, which gfile_fill_lut must have filled from the source
// palette beforehand.
void lut8_to32(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext* c) {
  for (int32_t x = 0; x < n; ++x) store32(dst, x, c->lut[src[x]]);
}

// Each pixel is two little-endian bytes with red in bits 10-14, green in 5-9 and blue in 0-4; bit
// 15 is ignored, so 0x7FFF and 0xFFFF both give white.
void rgb555_to32(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext*) {
  for (int32_t x = 0; x < n; ++x) {
    const uint32_t v = static_cast<uint32_t>(src[2 * x] | src[2 * x + 1] << 8);
    // Each 5-bit field widened with its own top bits, so that white stays white.
    store32(dst, x, FilterWiden5((v >> 10) & 31) << 16 | FilterWiden5((v >> 5) & 31) << 8 | FilterWiden5(v & 31));
  }
}

// Source bytes come as blue, green, red: bytes 10, 20, 30 give 0x001E140A.
void bgr24_to32(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext*) {
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t* p = src + 3 * x;
    store32(dst, x, static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
  }
}

// The row is copied as it stands, alpha byte included, 4 × n bytes.
void argb32_keep(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext*) {
  std::memcpy(dst, src, 4 * static_cast<size_t>(n));
}

// Clears the top byte of each pixel, so 0x80FF0000 is stored as 0x00FF0000.
void argb32_clear(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext*) {
  for (int32_t x = 0; x < n; ++x) {
    uint32_t v;
    std::memcpy(&v, src + 4 * x, 4);
    store32(dst, x, v & 0x00ffffffu);
  }
}

// 8-bit output with no remap: source indices are used unchanged.
void copy8(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext*) {
  std::memcpy(dst, src, static_cast<size_t>(n));
}

// Each index goes through c->remap, the table gfile_build_remap built for the current pair of
// palettes.
void remap8(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext* c) {
  for (int32_t x = 0; x < n; ++x) dst[x] = c->remap[src[x]];
}

// Needs c->cache of GFILE_COLOUR_CACHE_ENTRIES slots and the palette range in c.
void rgb555_to8(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext* c) {
  for (int32_t x = 0; x < n; ++x) {
    const uint32_t v = static_cast<uint32_t>(src[2 * x] | src[2 * x + 1] << 8);
    // The key of the widened colour, as the palette analysis counts it.
    const uint32_t key = gfile_colour_key(FilterWiden5((v >> 10) & 31), FilterWiden5((v >> 5) & 31), FilterWiden5(v & 31));
    dst[x] = gfile_nearest(c->cache, c->palette, c->first, c->count, key);
  }
}

// kBytes is 3 or 4; a fourth byte is ignored. The key keeps the top 6 bits of each channel, so
// colours differing only in their low 2 bits share one cache slot.
template <int kBytes>
void rgb_to8(const uint8_t* src, uint8_t* dst, int32_t n, const GFileRowContext* c) {
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t* p = src + kBytes * x;
    dst[x] = gfile_nearest(c->cache, c->palette, c->first, c->count, gfile_colour_key(p[2], p[1], p[0]));
  }
}

}  // namespace

// 16-bit sources are always read as 5-5-5 here.
GFileRowFn gfile_row_to32(int32_t bits, bool keep_alpha) {
  switch (bits) {
    case 8:
      return lut8_to32;
    case 16:
      return rgb555_to32;
    case 24:
      return bgr24_to32;
    case 32:
      return keep_alpha ? argb32_keep : argb32_clear;
    default:
      return nullptr;
  }
}

// Deeper sources ignore remap and always use the nearest-colour cache.
GFileRowFn gfile_row_to8(int32_t bits, bool remap) {
  switch (bits) {
    case 8:
      return remap ? remap8 : copy8;
    case 16:
      return rgb555_to8;
    case 24:
      return rgb_to8<3>;
    case 32:
      return rgb_to8<4>;
    default:
      return nullptr;
  }
}

// Palette entry i is red, green, blue at bytes 3i to 3i + 2; (255, 128, 0) becomes 0x00FF8000.
void gfile_fill_lut(GFileRowContext* c, const uint8_t* palette) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* p = palette + 3 * i;
    c->lut[i] = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
}
