// Sound tracks of the encoder: the track descriptor, each frame's share of the sound, and the sound
// chunks in raw or differential coding.
#pragma once

#include <cstdint>

#include "tools/vexil/wav.h"
#include "util/zltfile.h"

enum class SoundCoding { raw, delta };

// The header's track descriptor for sound of this format and coding.
uint32_t EncodeSoundDescriptor(const WavSound& sound, SoundCoding coding);

// How far the sound runs ahead of the picture in the file by default: frame 0 carries its own share
// and this much more, so that the player has a cushion queued before the picture starts and the sound
// device never runs dry between frames. Playback times the frames by the sound's position, so the lead
// costs no synchronisation.
constexpr uint32_t kEncodeSoundLeadUnits = 100000;  // one second in 10-microsecond units

// The byte range [*begin, *end) of sound that frame `frame` of a `frames`-frame movie carries, for a
// frame period of period_units 10-microsecond units (non-zero) and a lead of lead_units. Sound sample
// frame s plays at s / rate seconds; frame 0 carries the samples that start before the end of frame 0
// plus the lead, every later frame the samples that start within its own span moved by the lead. Sound
// past the end of the last frame is not stored. Empty for frames past the sound or the movie.
void EncodeSoundShare(const WavSound& sound, uint32_t period_units, uint32_t lead_units, uint32_t frames,
                      uint32_t frame, uint32_t* begin, uint32_t* end);

// Writes one sound chunk holding pcm[0..bytes) (whole sample frames of stereo/sixteen-bit format) at
// the byte-aligned position of out, and returns its length in bytes. Raw chunks are the length word
// and the PCM, nothing after it (any padding would be played). Differential chunks are the length
// word, the PCM byte count, the stream and zero bytes up to a multiple of 4.
uint32_t EncodeSoundChunk(ZLTFILE* out, const uint8_t* pcm, uint32_t bytes, bool stereo, bool sixteen,
                          SoundCoding coding);
