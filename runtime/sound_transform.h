// The runtime's view of the transform audio decoder: what sound placement and VexilDecodeSoundChunk
// need from it, whichever implementation stands behind it.
#pragma once

#include <cstdint>

// Creates a decoder for a track of rate samples per second and channels (1 or 2); first_variant is
// nonzero for the first transform variant (descriptor bit 26). Null when it cannot be created.
void* sound_transform_create(uint32_t rate, uint32_t channels, uint32_t first_variant);
// Decodes one block whose data starts at src and must end by end. On success sets *pcm to the block's
// 16-bit PCM (valid until the next call), *bytes to its byte count and *next to where the next block
// starts, and returns true; returns false when no block can be decoded from [src, end).
bool sound_transform_block(void* decoder, const uint8_t* src, const uint8_t* end, const uint8_t** pcm,
                           uint32_t* bytes, const uint8_t** next);
// The most PCM bytes one block can produce.
uint32_t sound_transform_max_block(void* decoder);
void sound_transform_destroy(void* decoder);
