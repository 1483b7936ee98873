// A PNG of noise written by the still-image kit, for tests that damage its pixel data: noise does not
// compress, so the pixel data fills most of the file and cutting the file in half cuts into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/kit/kit.h"

namespace testkit {

// A 64x64 24-bit PNG of noise at path. False when it cannot be written.
inline bool make_noise_png(const std::string& path) {
  KitImage image{};
  if (allocimage(&image, 64, 64, 24) != KIT_OK) return false;
  uint32_t seed = 12345;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 3 * 64; ++x) {
      seed = seed * 1103515245u + 12345u;
      image.pixels[static_cast<size_t>(y) * image.pitch + x] = static_cast<uint8_t>(seed >> 24);
    }
  const bool ok = savepng(path.c_str(), &image, 0) == KIT_OK;
  freeimage(&image);
  return ok;
}

}  // namespace testkit
