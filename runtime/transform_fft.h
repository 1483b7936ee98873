// The FFT tables and complex FFT kernel shared by the transform sound decoder and encoder.
#pragma once

#include <cstddef>
#include <cstdint>

struct TransformCplx {
  float re, im;
};

struct TransformFft;
// A complex FFT kernel (see transform_fft).
typedef void (*TransformFftFn)(const TransformFft* f, TransformCplx* z);

// Tables for real transforms of n = 2m points carried by one complex FFT of m points (m a power of
// two, at least 4). They live in caller memory laid out by transform_fft_init.
struct TransformFft {
  uint32_t n;                  // real transform length
  uint32_t half;               // m = n / 2, the complex FFT size
  const TransformCplx* roots;  // m / 2 roots e^(2 pi i k / m)
  const uint32_t* bitrev;      // m bit-reversed indices
  const TransformCplx* post;   // m roots e^(2 pi i k / n): joins the even and odd halves of a real transform
  const TransformCplx* pre;    // m + 1 roots e^(i pi k / 2n) for the cosine transforms; null without them
  const float* stages;         // the roots of each stage from size 8 up, paired for two-lane butterflies
  TransformFftFn kernel;       // the fastest kernel this processor runs, chosen at init
};

// Bytes of caller memory the tables of an n-point real transform need (with the cosine roots when
// cosine is set), in 32-byte aligned pieces.
size_t transform_fft_bytes(uint32_t n, bool cosine);

// Fills the tables into memory (32-byte aligned, transform_fft_bytes(n, cosine) bytes) and points f at
// them. n is a power of two, at least 8.
void transform_fft_init(TransformFft* f, uint32_t n, bool cosine, uint8_t* memory);

// In-place complex FFT with the positive exponent and no scaling, Z[k] = sum z[j] e^(2 pi i j k / m),
// of f->half values already stored in bit-reversed order (z[f->bitrev[j]] = input j). Runs f->kernel;
// every kernel gives exactly the results of transform_fft_plain.
inline void transform_fft(const TransformFft* f, TransformCplx* z) { f->kernel(f, z); }

// The plain radix-2 kernel, the reference of the others.
void transform_fft_plain(const TransformFft* f, TransformCplx* z);
