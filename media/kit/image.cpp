// Kit pictures: allocation, release, and expansion of paletted pictures to 24-bit colour.
#include <cstring>

#include "media/kit/kit.h"
#include "media/kit/lock.h"
#include "media/kit/picture.h"
#include "util/utilmalloc.h"

namespace {

constexpr int32_t kMaxSide = 32768;
// Pixel buffers may take at most 1 GiB, so a size that passes the check also fits the 32-bit
// length given to utilmalloc.
constexpr int64_t kMaxBytes = int64_t(1) << 30;

bool valid_bits(int32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

}  // namespace

extern "C" {

// Zeroes image before any check, so a refused call leaves an empty picture. Pixels start at 0, and
// paletted pictures get a grey ramp from black to white: 1 bit gives 0 and 255, 4 bits give steps
// of 17.
int32_t VEXIL_API allocimage(KitImage* image, int32_t width, int32_t height, int32_t bits) {
  if (!image) return KIT_BAD_ARG;
  std::memset(image, 0, sizeof *image);
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || !valid_bits(bits)) return KIT_BAD_ARG;
  const int32_t pitch = kit_pitch(width, bits);
  // Computed in 64 bits so that large sides cannot wrap before the limit is checked.
  const int64_t bytes = static_cast<int64_t>(pitch) * height;
  if (bytes > kMaxBytes) return KIT_BAD_ARG;
  void* pixels = utilmalloc(static_cast<uint32_t>(bytes));
  if (!pixels) return KIT_NO_MEMORY;
  std::memset(pixels, 0, static_cast<size_t>(bytes));
  image->pixels = static_cast<uint8_t*>(pixels);
  image->width = width;
  image->height = height;
  image->bits = bits;
  image->pitch = pitch;
  if (bits <= 8) {
    const int colors = 1 << bits;
    for (int i = 0; i < colors; ++i) {
      const uint8_t v = static_cast<uint8_t>(i * 255 / (colors - 1));
      image->palette[i][0] = image->palette[i][1] = image->palette[i][2] = v;
    }
    image->colors = colors;
  }
  return KIT_OK;
}

void VEXIL_API freeimage(KitImage* image) {
  if (!image) return;
  utilfree(image->pixels);
  // Zeroing after the free leaves pixels null and every size 0.
  std::memset(image, 0, sizeof *image);
}

int32_t VEXIL_API convertpaltorgb(const KitImage* source, KitImage* dest) {
  if (!kit_picture_ok(source) || !kit_picture_ok(dest) || source->bits > 8 || dest->bits != 24 ||
      source->width != dest->width || source->height != dest->height)
    return KIT_BAD_ARG;
  // The lock is held for the whole conversion.
  std::lock_guard<std::mutex> hold(kit_lock());
  const int bits = source->bits, per_byte = 8 / bits, mask = (1 << bits) - 1;
  for (int32_t y = 0; y < source->height; ++y) {
    const uint8_t* in = source->pixels + static_cast<int64_t>(y) * source->pitch;
    uint8_t* out = dest->pixels + static_cast<int64_t>(y) * dest->pitch;
    for (int32_t x = 0; x < source->width; ++x) {
      // Indices are packed from the high bits down: at 4 bits, x = 3 is the low nibble of byte 1
      // (shift 8 − 4 × 2 = 0); at 1 bit, x = 0 is bit 7 of byte 0.
      const int index = (in[x / per_byte] >> (8 - bits * (x % per_byte + 1))) & mask;
      // Copies blue, green, red from the palette entry, the same byte order a 24-bit row uses.
      std::memcpy(out + 3 * x, source->palette[index], 3);
    }
  }
  return KIT_OK;
}

}  // extern "C"
