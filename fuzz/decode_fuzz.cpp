// libFuzzer target: opens arbitrary bytes as a movie from memory and plays a few passes of it into a
// bound buffer, walking the changed rectangles; the last input byte picks the output layout.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/movie.h"
#include "runtime/vexil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
  const uint8_t pick = data[size - 1];
  static const uint32_t kOpenFlags[] = {0, VEXIL_Y_NONE, VEXIL_Y_DOUBLE, VEXIL_Y_INTERLACE};
  VexilMovie* m = VexilOpenMemory(data, static_cast<uint32_t>(size), kOpenFlags[pick & 3], 0xFFFFFFFF);
  if (!m) return 0;
  const uint64_t pixels = static_cast<uint64_t>(m->width) * m->height;
  if (pixels > (1u << 20)) {
    VexilClose(m);
    return 0;
  }
  static const uint32_t kModes[] = {VEXIL_OUTPUT_8BIT, VEXIL_OUTPUT_8BIT | VEXIL_OUTPUT_BOTTOM_UP,
                                    VEXIL_OUTPUT_565, VEXIL_OUTPUT_555 | VEXIL_OUTPUT_BOTTOM_UP};
  const uint32_t mode = kModes[(pick >> 2) & 3];
  const uint32_t bpp = (mode & VEXIL_OUTPUT_FORMAT_MASK) ? 2 : 1;
  const int32_t left = (pick >> 4) & 3, top = (pick >> 6) & 3;
  const int32_t pitch = static_cast<int32_t>((m->width + left + 3) * bpp);
  const int32_t rows = static_cast<int32_t>(m->height) + top + 1;
  std::vector<uint8_t> buffer(static_cast<size_t>(pitch) * rows);
  if (VexilSetOutputBuffer(m, left, top, pitch, rows, buffer.data(), mode)) {
    const uint32_t steps = m->frame_count + (m->flags & 1) + 3;
    for (uint32_t i = 0; i < steps && i < 200; ++i) {
      VexilDecodeFrame(m);
      for (int r = 0; r < 64 && VexilNextChangedRect(m, i & 1); ++r) {
      }
      VexilAdvanceFrame(m);
    }
  }
  VexilClose(m);
  return 0;
}
