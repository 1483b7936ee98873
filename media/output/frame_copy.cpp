// The row copiers of the output writer and the colour-table conversion.
#include "media/output/frame_copy.h"

#include <cstring>

namespace {

// Each destination pixel is one byte here, so the n pixels are n bytes and the palette is not
// used.
void copy8(const uint8_t* src, uint8_t* dst, int32_t n, const uint8_t*) {
  std::memcpy(dst, src, static_cast<size_t>(n));
}

// 0x00RRGGBB words lie in memory as blue, green, red, 0.
void words_to24(const uint8_t* src, uint8_t* dst, int32_t n, const uint8_t*) {
  // Each 4-byte source word gives its first three bytes (blue, green, red) and drops the fourth,
  // so a 24-bit row is stored blue, green, red.
  for (int32_t x = 0; x < n; ++x, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

void indices_to24(const uint8_t* src, uint8_t* dst, int32_t n, const uint8_t* palette) {
  for (int32_t x = 0; x < n; ++x, dst += 3) {
    // Palette entries are red, green, blue and are written reversed; index 2, for example, reads
    // palette bytes 6 to 8.
    const uint8_t* rgb = palette + 3 * src[x];
    dst[0] = rgb[2];
    dst[1] = rgb[1];
    dst[2] = rgb[0];
  }
}

}  // namespace

OGRowFn og_row_copier(int32_t source_bits, int32_t dest_bits) {
  // A pair with no copier (32 to 8 bits, or any other depth) yields null, and og_copy_frame then
  // copies nothing.
  if (dest_bits == 8) return source_bits == 8 ? copy8 : nullptr;
  if (dest_bits != 24) return nullptr;
  return source_bits == 8 ? indices_to24 : source_bits == 32 ? words_to24 : nullptr;
}

void og_copy_frame(const void* source, int32_t source_bits, int32_t source_pitch, const uint8_t* palette,
                   uint8_t* dest_top, ptrdiff_t dest_pitch, int32_t dest_bits, int32_t width, int32_t height) {
  const OGRowFn row = og_row_copier(source_bits, dest_bits);
  if (!row) return;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  // source_pitch counts pixels and is turned into bytes: a pitch of 640 at 32 bits steps 2560
  // bytes, at 8 bits 640.
  const ptrdiff_t src_step = static_cast<ptrdiff_t>(source_pitch) * (source_bits / 8);
  // With a negative dest_pitch each source row lands one row higher in memory than the one before,
  // starting at dest_top.
  for (int32_t y = 0; y < height; ++y) row(src + y * src_step, dest_top + y * dest_pitch, width, palette);
}

void og_colour_table(const uint8_t* palette, uint8_t* table) {
  for (int i = 0; i < 256; ++i, palette += 3, table += 4) {
    table[0] = palette[2];
    table[1] = palette[1];
    table[2] = palette[0];
    table[3] = 0;
  }
}
