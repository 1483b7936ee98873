// libFuzzer target: arbitrary bytes as an RLA image, its header parsed and its rows decoded into a
// buffer with a guard word after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/input/rla.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RlaInfo info;
  if (!rla_parse(data, size, &info)) return 0;
  const size_t pixels = static_cast<size_t>(info.total_width) * static_cast<size_t>(info.height);
  if (pixels > (size_t{1} << 22)) return 0;
  std::vector<uint32_t> out(pixels + 1, 0);
  out.back() = 0x5AFE5AFE;
  rla_decode(data, size, info, reinterpret_cast<uint8_t*>(out.data()), static_cast<ptrdiff_t>(info.total_width) * 4);
  if (out.back() != 0x5AFE5AFE) std::abort();
  return 0;
}
