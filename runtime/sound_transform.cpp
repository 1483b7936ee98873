// The runtime's view of the transform audio decoder, over runtime/transform.h.
#include "runtime/sound_transform.h"

#include "runtime/transform.h"
#include "runtime/vexil.h"

// The decoder is given the descriptor's rate bits, its channel count, and 1 or 0 for whether the
// DCT variant bit is set.
void* sound_transform_create(VexilMovie* movie, uint32_t format) {
  return transform_create(movie, format & VEXIL_TRACK_RATE_MASK, vexil_track_channels(format),
                          (format & VEXIL_TRACK_TRANSFORM_DCT) ? 1 : 0);
}

bool sound_transform_block(void* decoder, const uint8_t* src, const uint8_t* end, const uint8_t** pcm,
                           uint32_t* bytes, const uint8_t** next) {
  // A null decoder or source, or an empty or reversed range, fails before the decoder is touched.
  if (!decoder || !src || end <= src) return false;
  TransformBlock block;
  if (!transform_decode(static_cast<TransformDecoder*>(decoder), src, static_cast<size_t>(end - src), &block))
    return false;
  *pcm = reinterpret_cast<const uint8_t*>(block.pcm);
  *bytes = block.bytes;
  *next = src + block.consumed;
  // A block that produced no bytes or consumed no input counts as a failure, so
  // sound_transform_run stops instead of decoding the same src again and again.
  return block.bytes > 0 && block.consumed > 0;
}

uint32_t sound_transform_max_block(void* decoder) {
  // A null decoder reports 0.
  return decoder ? transform_info(static_cast<TransformDecoder*>(decoder))->block_bytes : 0;
}

void sound_transform_destroy(VexilMovie* movie, void* decoder) {
  transform_destroy(movie, static_cast<TransformDecoder*>(decoder));
}
