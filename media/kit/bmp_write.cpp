// BMP writing: a 40-byte header, the palette of an 8-bit picture, and the rows as the kit stores them
// (bottom-up, padded to 4 bytes, which is the file's own layout).
#include "media/kit/encoders.h"
#include "media/kit/picture.h"

int bmp_write(KitWriter& out, const KitImage* image) {
  if (image->bits != 8 && image->bits != 24) return KIT_UNSUPPORTED;
  const uint32_t colors = image->bits == 8 ? static_cast<uint32_t>(kit_palette_needed(image)) : 0;
  const uint32_t offset = 14 + 40 + 4 * colors;
  const uint64_t size = offset + static_cast<uint64_t>(image->pitch) * image->height;
  out.put("BM", 2);
  out.put_le32(static_cast<uint32_t>(size));
  out.put_le32(0);
  out.put_le32(offset);
  out.put_le32(40);
  out.put_le32(static_cast<uint32_t>(image->width));
  out.put_le32(static_cast<uint32_t>(image->height));  // positive: bottom-up
  out.put_le16(1);
  out.put_le16(static_cast<uint32_t>(image->bits));
  out.put_le32(0);  // no compression
  out.put_le32(static_cast<uint32_t>(size - offset));
  out.put_le32(2835);  // 72 dots per inch
  out.put_le32(2835);
  out.put_le32(colors);
  out.put_le32(0);
  for (uint32_t i = 0; i < colors; ++i) {
    out.put(image->palette[i], 3);
    out.put8(0);
  }
  out.put(image->pixels, static_cast<size_t>(size - offset));
  return KIT_OK;
}
