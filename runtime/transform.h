// Transform-coded sound: decodes blocks of quantised transform coefficients into 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>

struct VexilMovie;

// Band limits in Hz of the coefficient bands; a track uses those below its Nyquist frequency.
constexpr uint32_t TRANSFORM_MAX_BANDS = 25;
extern const uint16_t TRANSFORM_BAND_HZ[TRANSFORM_MAX_BANDS];
// Run lengths in groups of 8 coefficients, indexed by the 4-bit run code.
extern const uint8_t TRANSFORM_RUN_GROUPS[16];
// Number of quantiser steps; codes above TRANSFORM_QUANTISERS - 1 use the last step.
constexpr uint32_t TRANSFORM_QUANTISERS = 96;

// The parameters a decoder works with, fixed at creation. Read-only for callers.
struct TransformInfo {
  uint32_t rate;             // track sample rate in Hz
  uint32_t channels;         // 1 or 2
  uint32_t cosine;           // 1: one inverse cosine transform per channel; 0: one interleaved inverse DFT
  uint32_t frame_length;     // L: samples per channel in a block (512, 1024 or 2048)
  uint32_t transform_length; // N: coefficients per pass (L, or L x channels for the DFT form)
  uint32_t passes;           // channels for the cosine form, 1 for the DFT form
  uint32_t nyquist;          // F in Hz, from the effective rate
  uint32_t band_count;       // B, 1..25
  uint32_t band_start[TRANSFORM_MAX_BANDS + 1];  // E[k]; band k covers coefficients 2E[k]..2E[k+1]-1
  uint32_t block_samples;    // L x channels samples are rebuilt per block
  uint32_t held_samples;     // the last L x channels / 16 of them are held back for the cross-fade
  uint32_t block_bytes;      // PCM bytes handed out per block: 2 x (block_samples - held_samples)
};

// Fills *info with the parameters of a track of rate Hz (1..0xFFFFFF) and 1 or 2 channels, cosine
// nonzero for the per-channel cosine form: the one place both the decoder and the encoder take their
// block sizes and band starts from. False (and *info untouched) for parameters outside those ranges.
bool transform_params(uint32_t rate, uint32_t channels, uint32_t cosine, TransformInfo* info);

// The quantiser step of a band code, 10^(0.0664 x code) in single precision; codes above
// TRANSFORM_QUANTISERS - 1 use the last step. Any thread.
float transform_quantiser(uint32_t code);

// One decoder; its tables and buffers live in the same heap block.
struct TransformDecoder;

// What one decoded block gives.
struct TransformBlock {
  const int16_t* pcm;  // block_bytes of interleaved samples, channel 0 first; valid until the next
                       // transform_decode or transform_destroy on the same decoder
  uint32_t bytes;      // PCM bytes at pcm (0 on failure)
  size_t consumed;     // bytes from the block's start to the next block's start (a multiple of 4,
                       // or the whole remaining size)
};

// Creates a decoder for a track of rate Hz (1..0xFFFFFF) and 1 or 2 channels; cosine is bit 26 of the
// track descriptor (nonzero: per-channel cosine transform, zero: interleaved DFT). The one heap block
// holding the decoder, its transform tables, work arrays and PCM buffer is counted against movie (may
// be null). Returns null for parameters outside those ranges or when memory is short.
TransformDecoder* transform_create(VexilMovie* movie, uint32_t rate, uint32_t channels, uint32_t cosine);

// The decoder's parameters.
const TransformInfo* transform_info(const TransformDecoder* decoder);

// Decodes the block at source, which holds size readable bytes (the block and whatever follows it in
// the chunk). Never reads outside [source, source + size). On success fills out and returns true; the
// first block after creation is handed out as rebuilt, every later one cross-faded with the samples
// held back from the block before. A block whose bit stream runs past size is damaged: the result is
// false, out->pcm is null, out->bytes is 0, out->consumed is size, and the decoder's state (held-back
// samples, first-block flag) is left as it was. Null arguments also give false.
bool transform_decode(TransformDecoder* decoder, const uint8_t* source, size_t size, TransformBlock* out);

// Releases a decoder made with transform_create for the same movie. Null is allowed.
void transform_destroy(VexilMovie* movie, TransformDecoder* decoder);
