// libFuzzer target: plays arbitrary bytes as a movie opened from memory (preloaded), with sound tracks on
// a fake device, palette matching and every changed-rectangle mode (fuzz/harness/play_harness.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/harness/play_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_play(data, size, FUZZ_FROM_MEMORY, nullptr);
  return 0;
}
