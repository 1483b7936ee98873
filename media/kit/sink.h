// Where the decoders put a picture: rows in the file's form (palette indices or blue, green, red,
// alpha), stored into the caller's kit pictures in the form those were made in.
#pragma once

#include <cstdint>

#include "media/kit/buffer.h"
#include "media/kit/kit.h"

// A decoder calls begin() once, palette() before the first row of a paletted picture, then put_*() for
// rows in any order (y counted from the top). Rows outside the picture are ignored, so a decoder never
// writes outside the caller's buffers whatever the file says.
class KitSink {
 public:
  // alpha may be null. Neither is touched before begin().
  KitSink(KitImage* image, KitImage* alpha) : image_(image), alpha_(alpha) {}

  // Checks the caller's pictures against the file's size and form (indexed: the file delivers palette
  // indices) and clears them. KIT_OK or a failure, after which nothing is stored.
  int begin(int32_t width, int32_t height, bool indexed);
  // The palette of an indexed picture: count (<= 256) blue, green, red, reserved entries.
  void palette(const uint8_t (*entries)[4], int count);
  // A grey palette of 2^bits entries, black first (white first when inverted).
  void grey_palette(int bits, bool inverted);
  // width indices (indexed pictures) or width × 4 bytes of blue, green, red, alpha.
  void put_indices(int32_t y, const uint8_t* indices);
  void put_bgra(int32_t y, const uint8_t* bgra);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  uint8_t* row(const KitImage* picture, int32_t y) const;

  KitImage* image_;
  KitImage* alpha_;
  int32_t width_ = 0, height_ = 0;
  bool indexed_ = false;
  bool ready_ = false;
  uint8_t palette_[256][4] = {};
};

// A row buffer of n 32-bit pixels (or n bytes), refused above 8192 pixels × 4 bytes like every picture.
inline KitBuffer<uint8_t> kit_row_buffer(int32_t width, int bytes_per_pixel) {
  return kit_alloc<uint8_t>(static_cast<uint64_t>(width) * static_cast<uint64_t>(bytes_per_pixel) + 16);
}
