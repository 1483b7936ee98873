// The transform sound encoder: 16-bit PCM blocks to the transform-coded blocks the runtime decodes,
// with a psychoacoustic model choosing each band's quantiser. Internal to the library; portable.
#pragma once

#include <cstdint>

#include "runtime/transform.h"

// One encoder; its tables, buffers and spectral history live in one utilmalloc block.
struct TransformEncoder;

// What one encoded block gives.
struct TransformEncoded {
  const uint8_t* data;  // the block's bytes; valid until the next transform_encode or destroy
  uint32_t bytes;       // their count, a multiple of 4: exactly what the decoder consumes for the block
  uint32_t pcm_bytes;   // PCM bytes the block stands for (see transform_encode)
};

// Creates an encoder for rate Hz (1..0xFFFFFF), 1 or 2 channels and the variant (cosine nonzero: one
// cosine transform per channel; zero: one interleaved Fourier transform), with the same parameters a
// decoder of such a track uses. Null for parameters outside those ranges or when memory is short.
TransformEncoder* transform_encoder_create(uint32_t rate, uint32_t channels, uint32_t cosine);

// The parameters shared with the decoder (block size, overlap = held_samples, bands).
const TransformInfo* transform_encoder_info(const TransformEncoder* encoder);

// Where the caller puts the next block's new PCM (16-bit interleaved, channel 0 first) and how many
// bytes fit there: a whole block (2 x block_samples bytes) before the first block, afterwards the
// block less the overlap carried over from the previous block.
uint8_t* transform_encoder_input(TransformEncoder* encoder, uint32_t* capacity);

// Encodes one block from the overlap carried over and the bytes_received new bytes (whole sample
// frames, at most the capacity transform_encoder_input gave; the rest of the block is filled by
// repeating each channel's last sample). level is the compression level 0..99 (higher: smaller).
// Reports the PCM bytes the block stands for: block less overlap, but never more than received in all
// minus reported before, so the reports add up to exactly the PCM received once blocks with no new
// bytes have been encoded until a report of 0. Blocks must be encoded in order. False for null
// arguments or a bytes_received above the capacity.
bool transform_encode(TransformEncoder* encoder, uint32_t level, uint32_t bytes_received, TransformEncoded* out);

// PCM bytes received but not yet reported (the overlap still to be covered by a later block).
uint32_t transform_encoder_pending(const TransformEncoder* encoder);

// Frees the encoder; null is allowed.
void transform_encoder_destroy(TransformEncoder* encoder);

// Pieces of the block coding, also used by the tests.
// The phase atan2(y, x) of a spectral bin, within 1e-5 radians; 0 for (0, 0).
float transform_atan2(float y, float x);
// value x reciprocal (single precision) rounded half away from zero, limited to -32767..32767.
int32_t transform_round_quantised(float value, float reciprocal);
// The 29-bit float field of value: bits 0-4 the exponent e (the bit length of |value| rounded to the
// nearest integer, ties to even), bits 5-27 the mantissa |value| x 2^(23 - e) rounded the same way,
// bit 28 the sign.
uint32_t transform_float29(double value);
