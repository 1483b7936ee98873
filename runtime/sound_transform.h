// The runtime's view of the transform audio decoder: what sound placement and VexilDecodeSoundChunk
// need from it, whichever implementation stands behind it.
#pragma once

#include <cstdint>

struct VexilMovie;

// Creates a decoder for a transform-coded track of descriptor format (rate, channels and variant); its
// memory is counted in movie's memory_used. Null when it cannot be created.
void* sound_transform_create(VexilMovie* movie, uint32_t format);
// Decodes one block whose data starts at src and must end by end. On success sets *pcm to the block's
// 16-bit PCM (valid until the next call), *bytes to its byte count and *next to where the next block
// starts, and returns true; returns false when no block can be decoded from [src, end).
bool sound_transform_block(void* decoder, const uint8_t* src, const uint8_t* end, const uint8_t** pcm,
                           uint32_t* bytes, const uint8_t** next);
// The most PCM bytes one block can produce.
uint32_t sound_transform_max_block(void* decoder);
// Releases a decoder made for the same movie (its memory leaves memory_used). Null is allowed.
void sound_transform_destroy(VexilMovie* movie, void* decoder);

// Decodes blocks of [src, end) one after another until at least want bytes were produced, handing each
// block's PCM to put(pcm, bytes), never more than room bytes in all (the last block is cut). Returns the
// bytes handed out. *damaged becomes true when a block could not be decoded before want was reached.
template <typename Put>
uint32_t sound_transform_run(void* decoder, const uint8_t* src, const uint8_t* end, uint32_t want, uint32_t room,
                             bool* damaged, Put put) {
  uint32_t produced = 0;
  while (produced < want && produced < room) {
    const uint8_t* pcm = nullptr;
    const uint8_t* next = nullptr;
    uint32_t bytes = 0;
    if (!sound_transform_block(decoder, src, end, &pcm, &bytes, &next)) {
      *damaged = true;
      break;
    }
    if (bytes > room - produced) bytes = room - produced;
    put(pcm, bytes);
    produced += bytes;
    src = next;
  }
  return produced;
}
