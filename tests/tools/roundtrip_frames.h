// Test helper for the encoder round trips: frames as a raw frame file gives them, writing them as one,
// and the palette as a movie stores it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tools/vexil/encode_palette.h"
#include "tools/vexil/rawb.h"

namespace roundtrip {

struct Frame {
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette;  // 8-bit levels, as the raw file gives them
  bool palette_record;               // the raw file carries a palette record before this frame
};

// Makes `frames` frames of w x h.
using Generator = std::function<std::vector<Frame>(uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng)>;

// Writes the frames as a raw frame file at rate (the file's frame period field).
inline bool write_rawb(const std::string& path, uint32_t w, uint32_t h, int32_t rate, const std::vector<Frame>& frames) {
  RawbWriter out;
  if (!out.open(path, w, h, rate)) return false;
  for (const Frame& f : frames) {
    if (f.palette_record && !out.put_palette(f.palette.data())) return false;
    if (!out.put_frame(f.pixels.data())) return false;
  }
  return out.finish();
}

// The palette as the movie stores it: every level rounded to 6 bits and widened again.
inline std::array<uint8_t, 768> stored(const std::array<uint8_t, 768>& p) {
  std::array<uint8_t, 768> s;
  for (int i = 0; i < 768; ++i) s[i] = EncodeLevel8(EncodeLevel6(p[i]));
  return s;
}

}  // namespace roundtrip
