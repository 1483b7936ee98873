// libFuzzer target: arbitrary bytes as a packed bitmap handed out by a decoder, parsed, its palette
// taken and its rows turned into a picture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/vfw/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> dib(data, data + size);
  DibFrame f;
  if (!dib_parse(dib.data(), dib.size(), &f)) return 0;
  if (static_cast<uint64_t>(f.width) * f.height > (uint64_t{1} << 22)) return 0;
  uint8_t palette[768] = {};
  dib_palette(dib.data(), f, palette);
  std::vector<uint8_t> scratch(dib_picture_scratch(f));
  ptrdiff_t pitch = 0;
  const uint8_t* top = dib_picture(dib.data(), f, scratch.data(), &pitch);
  // Touch every row as the delivery would.
  uint32_t sum = 0;
  const size_t row = static_cast<size_t>(f.width) * f.picture_bits / 8;
  for (int32_t y = 0; y < f.height; ++y) {
    for (size_t x = 0; x < row; ++x) sum += top[y * pitch + static_cast<ptrdiff_t>(x)];
  }
  return sum == 0xFFFFFFFF ? 1 : 0;
}
