// PLACEHOLDER for the transform audio decoder until it is in this tree: it creates no decoder, so
// transform-coded tracks are not opened and their chunks decode to nothing. Replace with calls into
// runtime/transform.h.
#include "runtime/sound_transform.h"

void* sound_transform_create(uint32_t, uint32_t, uint32_t) { return nullptr; }

bool sound_transform_block(void*, const uint8_t*, const uint8_t*, const uint8_t**, uint32_t*, const uint8_t**) {
  return false;
}

uint32_t sound_transform_max_block(void*) { return 0; }

void sound_transform_destroy(void*) {}
