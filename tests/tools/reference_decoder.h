// A deliberately plain decoder of Vexilor movies (video and palette only) for checking encoders and the
// fast runtime decoder against: whole file in memory, trees as node lists, one pixel at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace refdec {

struct Movie {
  bool vxl4 = false;
  uint32_t width = 0, height = 0, frame_count = 0, flags = 0;
  int32_t frame_period = 0;
  uint32_t tree_data_size = 0;
  uint32_t tree_size[4] = {};
  std::vector<uint32_t> sizes;  // as stored (low two bits included)
  std::vector<uint8_t> types;
  // Per stored frame (the ring frame included): the picture after the frame, the palette in 8-bit
  // levels after the frame, and how many whole bytes of the frame's video data were left unread.
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<std::array<uint8_t, 768>> palettes;
  std::vector<uint32_t> unread_bytes;
  // Decoder node-area bytes each tree needs: 4 per node plus 4 per recent-value slot without a leaf.
  uint32_t cells_needed[4] = {};
};

// Applies one palette chunk (length byte first) of size bytes to pal (8-bit levels).
bool ApplyPaletteChunk(const uint8_t* chunk, size_t size, std::array<uint8_t, 768>* pal, std::string* error);

// Decodes every stored frame in order, starting from a picture filled with start_fill and a black
// palette. Returns false with a reason on any malformed or inconsistent data (strict: a symbol of an
// absent tree, a bit stream that runs past its frame, a palette command past entry 255 all fail).
bool Decode(const std::vector<uint8_t>& file, Movie* movie, std::string* error, uint8_t start_fill = 0xCD);

}  // namespace refdec
