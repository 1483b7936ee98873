// libFuzzer target: arbitrary bytes as a raw frame file, opened as a graphics input and read frame by
// frame (32-bit, then 8-bit output), with a rewind in between.
#include <cstddef>
#include <cstdint>

#include "fuzz/media_fuzz_file.h"
#include "media/input/gfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = media_fuzz::write("in.raw", data, size);
  for (uint32_t flags : {0u, 1u}) {
    GFILE* g = GFileOpen(path.c_str(), flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2, nullptr, nullptr,
                         nullptr);
    if (!g) return 0;
    for (uint32_t i = 0; i < g->out_count && i < 6; ++i) GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileReset(g);
    GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileClose(g);
  }
  return 0;
}
