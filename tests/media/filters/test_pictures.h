// Test helper: pictures of any depth filled with random or chosen pixels, stored top-down or bottom-up,
// and destinations surrounded by sentinel bytes that show writes outside the rectangle.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "media/filters/picture.h"

namespace filtertest {

constexpr uint8_t kSentinel = 0xA5;

// A picture owning its bytes. Rows are pitch bytes apart with slack after each row, and the view can be
// bottom-up (negative pitch).
struct OwnedPicture {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> palette = std::vector<uint8_t>(768);
  FilterPicture view;

  OwnedPicture(int32_t width, int32_t height, int32_t bits, bool bottom_up = false, int32_t slack = 5) {
    const ptrdiff_t pitch = static_cast<ptrdiff_t>(width) * bits / 8 + slack;
    bytes.assign(static_cast<size_t>(pitch * height) + 1, kSentinel);
    view.width = width;
    view.height = height;
    view.bits = bits;
    view.palette = palette.data();
    view.pitch = bottom_up ? -pitch : pitch;
    view.top = bottom_up ? bytes.data() + pitch * (height - 1) : bytes.data();
  }
  uint8_t* row(int32_t y) { return const_cast<uint8_t*>(FilterRow(view, y)); }
  // Sets pixel (x, y) from an 0xAARRGGBB colour (8 bits: the low byte is the index).
  void set(int32_t x, int32_t y, uint32_t v) {
    uint8_t* p = row(y) + static_cast<ptrdiff_t>(x) * view.bits / 8;
    for (int i = 0; i < view.bits / 8; ++i) {
      if (view.bits == 16)
        p[i] = static_cast<uint8_t>(((((v >> 19) & 31) << 10) | (((v >> 11) & 31) << 5) | ((v >> 3) & 31)) >> (8 * i));
      else
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
  void fill_random(std::mt19937* rng) {
    for (auto& b : palette) b = static_cast<uint8_t>((*rng)());
    for (int32_t y = 0; y < view.height; ++y)
      for (int32_t x = 0; x < view.width; ++x) set(x, y, static_cast<uint32_t>((*rng)()));
  }
};

// A 32-bit (or 24-bit) destination of width × height with pitch bytes between rows (the row's bytes and
// some slack: 8 for 32-bit rows, which the steps write as aligned words, an odd 7 for 24-bit ones), every
// byte a sentinel, and a sentinel margin before and after.
struct Destination {
  static constexpr size_t kMargin = 64;
  int32_t width, height, bytes_per_pixel;
  ptrdiff_t pitch;
  std::vector<uint8_t> bytes;
  Destination(int32_t w, int32_t h, int32_t bpp = 4)
      : width(w), height(h), bytes_per_pixel(bpp), pitch(static_cast<ptrdiff_t>(w) * bpp + (bpp == 4 ? 8 : 7)),
        bytes(static_cast<size_t>(pitch * h) + 2 * kMargin, kSentinel) {}
  uint8_t* data() { return bytes.data() + kMargin; }
  const uint8_t* at(int32_t x, int32_t y) const { return bytes.data() + kMargin + y * pitch + x * bytes_per_pixel; }
  // True when every byte outside the width × height rectangle still holds the sentinel.
  bool untouched_outside() const {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const ptrdiff_t off = static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(kMargin);
      const bool inside = off >= 0 && off < pitch * height && (off % pitch) < static_cast<ptrdiff_t>(width) * bytes_per_pixel;
      if (!inside && bytes[i] != kSentinel) return false;
    }
    return true;
  }
  // The largest difference of any byte inside the rectangle from another destination's.
  int max_difference(const Destination& o) const {
    int worst = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width * bytes_per_pixel; ++x) {
        int d = std::abs(at(0, y)[x] - o.at(0, y)[x]);
        if (d > worst) worst = d;
      }
    return worst;
  }
  uint32_t pixel(int32_t x, int32_t y) const {
    const uint8_t* p = at(x, y);
    uint32_t v = 0;
    for (int i = 0; i < bytes_per_pixel; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
  }
};

}  // namespace filtertest
