// libFuzzer target: arbitrary bytes as a flic file, opened, stepped through past the end of a pass and
// moved about with ZLTFlicGoto; the frame buffer carries a guard that must stay untouched.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/flic_read.h"

namespace {

// The file each input is written to, removed when the fuzzer exits.
const std::string& scratch_name() {
  static const std::string name = "/tmp/flic_fuzz-" + std::to_string(getpid()) + ".flc";
  static const bool removed_at_exit = std::atexit([] { std::remove(name.c_str()); }) == 0;
  (void)removed_at_exit;
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = std::fopen(scratch_name().c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  ZLTFLIC* f = ZLTFlicOpen(scratch_name().c_str());
  if (!f) return 0;
  // Large pictures cost only time (the buffer is cleared at the start of every pass) and take no other
  // path through the decoders; they are opened and closed.
  const size_t frame = static_cast<size_t>(f->stride) * f->padded_height;
  if (frame <= (size_t{1} << 18)) {
    constexpr size_t kGuard = 32;
    std::vector<uint8_t> buffer(frame + kGuard, 0xA5);
    const uint32_t steps = f->frame_count + 2 < 300 ? f->frame_count + 2 : 300;
    for (uint32_t i = 0; i < steps; ++i)
      if (ZLTFlicGetNext(f, buffer.data()) == 0) std::abort();
    ZLTFlicGoto(f, f->frame_count / 2, buffer.data());
    ZLTFlicGoto(f, f->frame_count, buffer.data());
    ZLTFlicGoto(f, 1, buffer.data());
    for (size_t i = frame; i < buffer.size(); ++i)
      if (buffer[i] != 0xA5) std::abort();
  }
  ZLTFlicClose(f);
  return 0;
}
