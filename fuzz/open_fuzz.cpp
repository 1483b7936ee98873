// libFuzzer target: opens arbitrary bytes as a movie image from memory, then closes it.
#include <cstddef>
#include <cstdint>

#include "runtime/vexil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  // Both buffering choices: preloading is implied for memory, but a forced plain display and the
  // default read-ahead size walk the remaining option paths.
  VexilMovie* m = VexilOpenMemory(data, static_cast<uint32_t>(size), 0, 0xFFFFFFFF);
  VexilClose(m);
  m = VexilOpenMemory(data, static_cast<uint32_t>(size), VEXIL_Y_NONE | VEXIL_OVERRIDE_RATE, 0);
  VexilClose(m);
  return 0;
}
