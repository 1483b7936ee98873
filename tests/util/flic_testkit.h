// Helpers of the flic tests: flics built or taken apart chunk by chunk, whole animations decoded with
// our reader, and Pillow's decoding of the same file as a second opinion.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace flictest {

using Bytes = std::vector<uint8_t>;
using Palette = std::array<uint8_t, 768>;

struct Chunk {
  uint16_t type = 0;
  Bytes data;
};

struct Frame {
  uint16_t type = 0xF1FA;
  std::vector<Chunk> chunks;
};

// A flic as its 128-byte header and its frames. bytes() lays the frames out from offset 128 and fills
// in the file size and, for an FLC, the first-frame offset; the frame count is the caller's.
struct Flic {
  Bytes header = Bytes(128, 0);
  std::vector<Frame> frames;

  // A header with magic, size, depth 8 and speed; frame count 0.
  static Flic make(uint16_t magic, uint16_t width, uint16_t height, uint32_t speed = 70);
  void set16(uint32_t at, uint32_t v);
  void set32(uint32_t at, uint32_t v);
  uint32_t get16(uint32_t at) const;
  uint32_t get32(uint32_t at) const;
  Bytes bytes() const;
};

// Takes a flic file apart: the header, then frame_count + 1 frames (the ring frame too) from the first
// frame's offset, as far as they are whole. False when the bytes are not a flic.
bool parse(const Bytes& file, Flic* out);

// Frames as seen by a reader: images of width x height bytes (the stride padding left out), the
// palette after each frame and the reader's result for each.
struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<Bytes> images;
  std::vector<Palette> palettes;
  std::vector<int> results;
};

// Opens path with ZLTFlicOpen and reads count frames (the header's frame count when count < 0). Checks
// on the way that the padding of the frame buffer stays 0 and nothing is written past it.
::testing::AssertionResult read_frames(const std::string& path, Decoded* out, int count = -1);

// Empty when /usr/bin/python3 with Pillow can run; otherwise why not.
std::string pillow_missing();
// Decodes path with Pillow (frames of width x height). False when Pillow refuses the file.
bool pillow_read(const std::string& path, uint32_t width, uint32_t height, Decoded* out);

// The flic fixtures folder: VEXIL_FIXTURES from the environment when set, else the build's default.
std::string fixture(const std::string& name);

}  // namespace flictest
