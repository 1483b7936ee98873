// libFuzzer target: arbitrary bytes as a program's string-table block, walked for a movie's offset.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/input/exe_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that the sanitizer sees every read past the block.
  std::vector<uint8_t> block(data, data + size);
  uint64_t offset = 0;
  exe_string_block_offset(block.data(), block.size(), &offset);
  return 0;
}
