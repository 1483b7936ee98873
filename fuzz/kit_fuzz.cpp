// libFuzzer target for the still-image kit's own code: one build per format (KIT_FUZZ_FORMAT). The
// header parsers of all seven formats, and for BMP, PCX and TGA our decoders into pictures one column
// wider than the file; the last input byte picks the picture depth and whether an alpha plane is asked.
// GIF's placement of the first image on its screen runs on indices from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/kit/formats.h"

namespace {

struct Picture {
  KitImage image{};
  Picture(int32_t w, int32_t h, int32_t bits) { allocimage(&image, w, h, bits); }
  ~Picture() { freeimage(&image); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  const uint8_t pick = data[size - 1];
  KitReader in(data, size);
  KitInfo info;
  const KitFormat format = KIT_FUZZ_FORMAT;
  if (kit_parse(format, in, &info) != KIT_OK) return 0;
  // Large pictures cost time, not coverage.
  if (static_cast<uint64_t>(info.width) * info.height > (1u << 18)) return 0;
  static const int32_t kDepths[] = {8, 24, 32, 24};
  const int32_t bits = info.bits <= 8 ? kDepths[pick & 3] : kDepths[1 + (pick & 1)];
  Picture picture(info.width + 1, info.height, bits), alpha(info.width, info.height, 8);
  KitSink sink(&picture.image, pick & 4 ? &alpha.image : nullptr);
  if (format == KIT_FMT_BMP || format == KIT_FMT_PCX || format == KIT_FMT_TGA) {
    kit_decode(format, in, nullptr, &sink);
  } else if (format == KIT_FMT_GIF) {
    KitReader again(data, size);
    GifHeader h;
    if (gif_parse(again, &h) != KIT_OK) return 0;
    const size_t n = static_cast<size_t>(h.image_width) * h.image_height;
    KitBuffer<uint8_t> indices = kit_alloc<uint8_t>(n);
    if (!indices) return 0;
    for (size_t i = 0; i < n; ++i) indices[i] = data[i % size];
    gif_deliver(h, indices.get(), &sink);
  }
  return 0;
}
