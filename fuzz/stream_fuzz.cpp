// libFuzzer target: plays arbitrary bytes as a movie streamed from a file through the read-ahead ring,
// with sound tracks on a fake device, palette matching and every changed-rectangle mode.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/harness/play_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One scratch file per process, so that parallel fuzzing jobs do not share it.
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vexil-stream-fuzz-" + std::to_string(getpid()) + ".vxl";
  }();
  fuzz_play(data, size, FUZZ_FROM_FILE, path.c_str());
  return 0;
}
