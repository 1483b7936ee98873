// Storing decoded rows into kit pictures: bottom-up rows, 8-bit indices with the palette, or 24- and
// 32-bit pixels, plus the optional 8-bit alpha plane.
#include "media/kit/sink.h"

#include <cstring>

namespace {

// The height must match exactly, but the picture may be wider than the file, with its extra
// columns left zero; the pitch must be what kit_pitch gives.
bool fits(const KitImage* p, int32_t width, int32_t height) {
  return p && p->pixels && p->height == height && p->width >= width &&
         p->pitch == kit_pitch(p->width, p->bits) && p->pitch > 0;
}

void clear(KitImage* p) {
  std::memset(p->pixels, 0, static_cast<size_t>(static_cast<int64_t>(p->pitch) * p->height));
}

}  // namespace

int KitSink::begin(int32_t width, int32_t height, bool indexed) {
  // Cleared first, so after any failure palette() and put_*() do nothing.
  ready_ = false;
  if (width < 1 || height < 1) return KIT_BAD_DATA;
  if (!fits(image_, width, height)) return KIT_BAD_ARG;
  const int32_t bits = image_->bits;
  if (bits != 8 && bits != 24 && bits != 32) return KIT_UNSUPPORTED;
  // An 8-bit picture can hold only indices; 24- and 32-bit pictures take either form, with indices
  // expanded through palette_.
  if (bits == 8 && !indexed) return KIT_UNSUPPORTED;
  if (alpha_ && (!fits(alpha_, width, height) || alpha_->bits != 8)) return KIT_BAD_ARG;
  width_ = width;
  height_ = height;
  indexed_ = indexed;
  std::memset(palette_, 0, sizeof palette_);
  clear(image_);
  if (bits == 8) {
    std::memset(image_->palette, 0, sizeof image_->palette);
    image_->colors = 0;
  }
  // Alpha starts fully opaque; height equals alpha_->height, which fits() checked.
  if (alpha_) std::memset(alpha_->pixels, 255, static_cast<size_t>(static_cast<int64_t>(alpha_->pitch) * height));
  if (bits == 32) {
    // Pixels the file never sets are black and opaque, like the alpha plane.
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* p = row(image_, y);
      for (int32_t x = 0; x < image_->width; ++x) p[4 * x + 3] = 255;
    }
  }
  ready_ = true;
  return KIT_OK;
}

// Entries past count are zeroed and the reserved byte is forced to 0; only an 8-bit picture gets
// the copy, while others keep it for put_indices().
void KitSink::palette(const uint8_t (*entries)[4], int count) {
  if (!ready_ || count < 0) return;
  if (count > 256) count = 256;
  std::memset(palette_, 0, sizeof palette_);
  std::memcpy(palette_, entries, static_cast<size_t>(count) * 4);
  for (int i = 0; i < count; ++i) palette_[i][3] = 0;
  if (image_->bits == 8) {
    std::memcpy(image_->palette, palette_, sizeof palette_);
    image_->colors = count;
  }
}

void KitSink::grey_palette(int bits, bool inverted) {
  uint8_t entries[256][4];
  const int count = 1 << bits;
  for (int i = 0; i < count; ++i) {
    // bits 2 gives 0, 85, 170, 255, reversed when inverted; bits must be 1 to 8 to fit entries and
    // keep count - 1 above zero.
    const int v = (inverted ? count - 1 - i : i) * 255 / (count - 1);
    entries[i][0] = entries[i][1] = entries[i][2] = static_cast<uint8_t>(v);
    entries[i][3] = 0;
  }
  palette(entries, count);
}

uint8_t* KitSink::row(const KitImage* picture, int32_t y) const {
  // Rows are stored bottom-up: with height 10, y 0 is stored row 9, 9 × pitch bytes in.
  return picture->pixels + static_cast<int64_t>(picture->height - 1 - y) * picture->pitch;
}

void KitSink::put_indices(int32_t y, const uint8_t* indices) {
  if (!ready_ || y < 0 || y >= height_) return;
  uint8_t* out = row(image_, y);
  switch (image_->bits) {
    case 8:
      std::memcpy(out, indices, static_cast<size_t>(width_));
      break;
    case 24:
      for (int32_t x = 0; x < width_; ++x) std::memcpy(out + 3 * x, palette_[indices[x]], 3);
      break;
    default:
      for (int32_t x = 0; x < width_; ++x) {
        std::memcpy(out + 4 * x, palette_[indices[x]], 3);
        // 32-bit pixels from indices are opaque; the alpha plane keeps what begin() set.
        out[4 * x + 3] = 255;
      }
      break;
  }
}

void KitSink::put_bgra(int32_t y, const uint8_t* bgra) {
  // A 24-bit picture drops the alpha byte, which still goes to the alpha plane when there is one.
  if (!ready_ || y < 0 || y >= height_ || image_->bits == 8) return;
  uint8_t* out = row(image_, y);
  if (image_->bits == 24) {
    for (int32_t x = 0; x < width_; ++x) std::memcpy(out + 3 * x, bgra + 4 * x, 3);
  } else {
    std::memcpy(out, bgra, static_cast<size_t>(width_) * 4);
  }
  if (alpha_) {
    uint8_t* a = row(alpha_, y);
    for (int32_t x = 0; x < width_; ++x) a[x] = bgra[4 * x + 3];
  }
}
