// Sound tracks of the encoder: the track descriptor, each frame's share of the sound, and the sound
// chunks in raw or differential coding.
#pragma once

#include <cstdint>

#include "tools/vexil/wav.h"
#include "util/zltfile.h"

enum class SoundCoding { raw, delta };

// The header's track descriptor for sound of this format and coding.
uint32_t EncodeSoundDescriptor(const WavSound& sound, SoundCoding coding);

// The byte range [*begin, *end) of sound that frame `frame` carries, for a frame period of
// period_units 10-microsecond units (non-zero): the sample frames whose start time falls within the
// frame, so that sound and picture stay in step over any length. Empty once the sound has ended.
void EncodeSoundShare(const WavSound& sound, uint32_t period_units, uint32_t frame, uint32_t* begin, uint32_t* end);

// Writes one sound chunk holding pcm[0..bytes) (whole sample frames of stereo/sixteen-bit format) at
// the byte-aligned position of out, and returns its length in bytes. Raw chunks are the length word
// and the PCM, nothing after it (any padding would be played). Differential chunks are the length
// word, the PCM byte count, the stream and zero bytes up to a multiple of 4.
uint32_t EncodeSoundChunk(ZLTFILE* out, const uint8_t* pcm, uint32_t bytes, bool stereo, bool sixteen,
                          SoundCoding coding);
