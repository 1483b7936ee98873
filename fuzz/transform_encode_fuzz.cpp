// libFuzzer target: arbitrary 16-bit PCM through the transform sound encoder, block by block in pieces
// the input chooses, each block decoded back by the runtime's decoder from exactly its own bytes: the
// decoder must consume exactly what the encoder wrote, and the reports must add up to the PCM given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/transform.h"
#include "util/transform_encoder.h"

namespace {

// Stops the run with the input that broke a promise.
void check(bool ok) {
  if (!ok) std::abort();
}

const uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 7, 96000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  // Header: rate, channels and variant, level, and the seed of the piece sizes.
  const uint32_t rate = kRates[data[0] % (sizeof kRates / sizeof kRates[0])];
  const uint32_t channels = (data[1] & 1) + 1, cosine = (data[1] >> 1) & 1;
  const uint32_t level = data[2] % 100;
  uint32_t pieces = data[3];
  data += 4;
  size -= 4;
  TransformEncoder* e = transform_encoder_create(rate, channels, cosine);
  TransformDecoder* d = transform_create(nullptr, rate, channels, cosine);
  check(e && d);
  const uint32_t frame = 2 * channels;
  uint64_t given = 0, reported = 0;
  bool flushing = false;
  for (int blocks = 0; blocks < 4096; ++blocks) {
    uint32_t capacity = 0;
    uint8_t* in = transform_encoder_input(e, &capacity);
    // Each block takes a piece of the input: all it can, or (as the seed says) less, ending the sound.
    size_t take = size < capacity ? size : capacity;
    pieces = pieces * 1103515245u + 12345u;
    if ((pieces >> 16) % 5 == 0) take = take * ((pieces >> 20) % 8) / 8;
    take -= take % frame;
    if (flushing) take = 0;
    std::memcpy(in, data, take);
    data += take;
    size -= take;
    given += take;
    if (take < capacity) flushing = true;
    TransformEncoded out;
    check(transform_encode(e, level, uint32_t(take), &out));
    check(out.bytes % 4 == 0 && out.bytes > 0);
    TransformBlock block;
    check(transform_decode(d, out.data, out.bytes, &block));
    check(block.consumed == out.bytes);
    reported += out.pcm_bytes;
    if (take == 0 && out.pcm_bytes == 0) break;
  }
  check(reported == given);
  transform_encoder_destroy(e);
  transform_destroy(nullptr, d);
  return 0;
}
