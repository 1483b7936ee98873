// Transform-coded sound: block bit stream, inverse cosine / real DFT on a radix-2 FFT, cross-fade.
#include "runtime/transform.h"

#include <cmath>
#include <cstring>
#include <new>

#include "runtime/bitreader.h"
#include "runtime/heap.h"
#include "runtime/transform_fft.h"

const uint16_t TRANSFORM_BAND_HZ[TRANSFORM_MAX_BANDS] = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,  1080,  1270,  1480,  1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};

const uint8_t TRANSFORM_RUN_GROUPS[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

namespace {

using Cplx = TransformCplx;

constexpr size_t kAlign = 32;

size_t align_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

// The record at the start of the heap block; the arrays follow it, each 32-byte aligned.
struct TransformDecoder {
  TransformInfo info;
  uint32_t half;         // M = N / 2, the size of the complex FFT
  uint32_t first_block;  // the next block is not cross-faded
  float out_scale;       // 1 / sqrt(N): the output scale 2 / sqrt(N) times the 1/2 the FFT form leaves
  float quant[TRANSFORM_QUANTISERS];
  float* coef;           // N coefficients of the pass being decoded
  Cplx* work;            // M complex values: the FFT's working array
  TransformFft fft;      // the FFT tables (cosine roots only for the cosine form)
  int16_t* pcm;          // block_samples samples of the block being built
  int16_t* held;         // held_samples samples kept from the previous block
};

namespace {

// Real inverse DFT of length N from the half spectrum h[0..M] of a Hermitian spectrum (h[0], h[M]
// real): x[n] = sum over k < N of X[k] e^(2 pi i k n / N). Runs as one complex FFT of M points on the
// even samples (real parts) and odd samples (imaginary parts); the result is left in d->work, where
// x[2n] = work[n].re and x[2n + 1] = work[n].im.
template <typename Half>
void real_inverse(const TransformDecoder* d, Half h) {
  const uint32_t m = d->half;
  Cplx* z = d->work;
  for (uint32_t k = 0; k < m; ++k) {
    const Cplx a = h(k);
    const Cplx b = h(m - k);  // X[k + M] is the conjugate of this
    const float er = a.re + b.re, ei = a.im - b.im;
    const float dr = a.re - b.re, di = a.im + b.im;
    const Cplx w = d->fft.post[k];
    const float orr = dr * w.re - di * w.im;
    const float oi = dr * w.im + di * w.re;
    // Z[k] = E[k] + i O[k].
    z[d->fft.bitrev[k]] = {er - oi, ei + orr};
  }
  transform_fft(&d->fft, z);
}

// Rounds to the nearest integer, ties to even, saturated to 16 bits.
inline int16_t to_sample(float v) {
  if (!(v > -32768.0f)) return -32768;
  if (v >= 32767.0f) return 32767;
  return static_cast<int16_t>(std::lrint(v));
}

// Rebuilds one pass from d->coef and writes its samples to d->pcm, every stride-th from first.
void rebuild_pass(const TransformDecoder* d, uint32_t first, uint32_t stride) {
  const float* c = d->coef;
  const uint32_t n = d->info.transform_length;
  const uint32_t m = d->half;
  const float scale = d->out_scale;
  int16_t* out = d->pcm + first;
  const float* x = reinterpret_cast<const float*>(d->work);
  if (d->info.cosine) {
    // y[k] = sum a[j] cos(pi j (k + 1/2) / N) is half the real DFT of V[j] = e^(i pi j / 2N) (a[j] -
    // i a[N - j]) with V[0] = 2 a[0], read in the order y[2n] = x[n], y[N - 1 - 2n] = x[M + n].
    const Cplx* pt = d->fft.pre;
    real_inverse(d, [c, n, pt](uint32_t k) -> Cplx {
      if (k == 0) return {2.0f * c[0], 0.0f};
      const float re = c[k], im = -c[n - k];
      return {re * pt[k].re - im * pt[k].im, re * pt[k].im + im * pt[k].re};
    });
    for (uint32_t i = 0; i < m; ++i) {
      out[size_t(2 * i) * stride] = to_sample(x[i] * scale);
      out[size_t(n - 1 - 2 * i) * stride] = to_sample(x[m + i] * scale);
    }
  } else {
    // Packed half spectrum: a[2j] = Re[j], a[2j + 1] = Im[j], a[1] = Re[N/2]; the sine terms come
    // from X[j] = Re[j] - i Im[j].
    real_inverse(d, [c, m](uint32_t k) -> Cplx {
      if (k == 0) return {c[0], 0.0f};
      if (k == m) return {c[1], 0.0f};
      return {c[2 * k], -c[2 * k + 1]};
    });
    for (uint32_t i = 0; i < n; ++i) out[size_t(i) * stride] = to_sample(x[i] * scale);
  }
}

// Reads a 29-bit float field: 5-bit exponent, 23-bit mantissa, sign.
float read_float29(VexilBitReader* br) {
  const uint32_t e = bits_read(br, 5);
  uint32_t mant = bits_read(br, 16);
  mant |= bits_read(br, 7) << 16;
  const uint32_t sign = bits_read(br, 1);
  const float v = std::ldexp(static_cast<float>(mant), static_cast<int>(e) - 23);
  return sign ? -v : v;
}

// Reads one pass's band codes and coefficients into d->coef.
void read_pass(const TransformDecoder* d, VexilBitReader* br) {
  const TransformInfo& in = d->info;
  const uint32_t n = in.transform_length;
  float* c = d->coef;
  c[0] = read_float29(br);
  c[1] = read_float29(br);
  float q_band[TRANSFORM_MAX_BANDS] = {};
  for (uint32_t k = 0; k < in.band_count; ++k) {
    uint32_t code = bits_read(br, 8);
    if (code >= TRANSFORM_QUANTISERS) code = TRANSFORM_QUANTISERS - 1;
    q_band[k] = d->quant[code];
  }
  // The quantiser of coefficient j is that of the last band starting at or before j; bands are
  // taken in order, so with coinciding starts the later band wins.
  uint32_t band = 0;
  float q = q_band[0];
  uint32_t next_start = n;
  auto take_bands = [&](uint32_t j) {
    while (band < in.band_count && 2 * in.band_start[band] <= j) q = q_band[band++];
    next_start = band < in.band_count ? 2 * in.band_start[band] : n;
  };
  uint32_t j = 2;
  take_bands(j);
  while (j < n) {
    uint32_t end = j + 8;
    if (bits_read(br, 1)) end = j + 8 * uint32_t(TRANSFORM_RUN_GROUPS[bits_read(br, 4)]);
    if (end > n) end = n;
    const uint32_t w = bits_read(br, 4);
    if (w == 0) {
      std::memset(c + j, 0, sizeof(float) * (end - j));
      j = end;
      take_bands(j);
      continue;
    }
    for (; j < end; ++j) {
      if (j >= next_start) take_bands(j);
      const uint32_t a = bits_read(br, w);
      if (a == 0) {
        c[j] = 0.0f;
      } else {
        const float v = static_cast<float>(a) * q;
        c[j] = bits_read(br, 1) ? -v : v;
      }
    }
  }
}

// Floor of num / den for den > 0.
inline int32_t floor_div(int32_t num, int32_t den) {
  int32_t q = num / den;
  if (num % den != 0 && num < 0) --q;
  return q;
}

}  // namespace

bool transform_params(uint32_t rate, uint32_t channels, uint32_t cosine, TransformInfo* info) {
  if (!info || rate == 0 || rate > 0xFFFFFF || channels < 1 || channels > 2) return false;
  TransformInfo in{};
  in.rate = rate;
  in.channels = channels;
  in.cosine = cosine ? 1 : 0;
  in.frame_length = rate >= 44100 ? 2048 : rate >= 22050 ? 1024 : 512;
  in.transform_length = in.cosine ? in.frame_length : in.frame_length * channels;
  in.passes = in.cosine ? channels : 1;
  const uint64_t eff_rate = in.cosine ? uint64_t(rate) : uint64_t(rate) * channels;
  in.nyquist = static_cast<uint32_t>((eff_rate + 1) / 2);
  const uint32_t n = in.transform_length;
  in.band_count = 0;
  while (in.band_count < TRANSFORM_MAX_BANDS && TRANSFORM_BAND_HZ[in.band_count] < in.nyquist) {
    uint32_t e = static_cast<uint32_t>(uint64_t(TRANSFORM_BAND_HZ[in.band_count]) * (n / 2) / in.nyquist);
    in.band_start[in.band_count++] = e < 1 ? 1 : e;
  }
  in.band_start[in.band_count] = n / 2;
  in.block_samples = in.frame_length * channels;
  in.held_samples = in.block_samples / 16;
  in.block_bytes = 2 * (in.block_samples - in.held_samples);
  *info = in;
  return true;
}

float transform_quantiser(uint32_t code) {
  struct Table {
    float q[TRANSFORM_QUANTISERS];
    Table() {
      for (uint32_t i = 0; i < TRANSFORM_QUANTISERS; ++i) q[i] = static_cast<float>(std::pow(10.0, 0.0664 * i));
    }
  };
  static const Table table;
  return table.q[code < TRANSFORM_QUANTISERS ? code : TRANSFORM_QUANTISERS - 1];
}

TransformDecoder* transform_create(VexilMovie* movie, uint32_t rate, uint32_t channels, uint32_t cosine) {
  TransformInfo in;
  if (!transform_params(rate, channels, cosine, &in)) return nullptr;
  const uint32_t n = in.transform_length;
  const uint32_t m = n / 2;
  size_t off = align_up(sizeof(TransformDecoder));
  const size_t off_coef = off;
  off += align_up(sizeof(float) * n);
  const size_t off_work = off;
  off += align_up(sizeof(Cplx) * m);
  const size_t off_fft = off;
  off += transform_fft_bytes(n, in.cosine != 0);
  const size_t off_pcm = off;
  off += align_up(sizeof(int16_t) * in.block_samples);
  const size_t off_held = off;
  off += align_up(sizeof(int16_t) * in.held_samples);

  uint8_t* block = static_cast<uint8_t*>(heap_alloc(movie, off));
  if (!block) return nullptr;
  std::memset(block, 0, off);
  TransformDecoder* d = new (block) TransformDecoder;
  d->info = in;
  d->half = m;
  d->first_block = 1;
  d->out_scale = static_cast<float>(1.0 / std::sqrt(double(n)));
  for (uint32_t i = 0; i < TRANSFORM_QUANTISERS; ++i) d->quant[i] = transform_quantiser(i);
  d->coef = reinterpret_cast<float*>(block + off_coef);
  d->work = reinterpret_cast<Cplx*>(block + off_work);
  d->pcm = reinterpret_cast<int16_t*>(block + off_pcm);
  d->held = reinterpret_cast<int16_t*>(block + off_held);
  transform_fft_init(&d->fft, n, in.cosine != 0, block + off_fft);
  return d;
}

const TransformInfo* transform_info(const TransformDecoder* decoder) {
  return decoder ? &decoder->info : nullptr;
}

bool transform_decode(TransformDecoder* d, const uint8_t* source, size_t size, TransformBlock* out) {
  if (!out) return false;
  out->pcm = nullptr;
  out->bytes = 0;
  out->consumed = size;
  if (!d || (!source && size)) return false;
  const TransformInfo& in = d->info;

  VexilBitReader br;
  bits_init(&br, source, size, 0);
  if (in.cosine) bits_read(&br, 2);
  for (uint32_t p = 0; p < in.passes; ++p) {
    read_pass(d, &br);
    if (bits_overrun(&br, size)) return false;
    rebuild_pass(d, p, in.passes);
  }

  const uint32_t h = in.held_samples;
  if (!d->first_block) {
    for (uint32_t i = 0; i < h; ++i) {
      const int32_t num = int32_t(d->held[i]) * int32_t(h - i) + int32_t(d->pcm[i]) * int32_t(i);
      d->pcm[i] = static_cast<int16_t>(floor_div(num, int32_t(h)));
    }
  }
  d->first_block = 0;
  std::memcpy(d->held, d->pcm + (in.block_samples - h), sizeof(int16_t) * h);

  const uint64_t words = (bits_consumed(&br) + 31) / 32;
  const uint64_t next = words * 4;
  out->pcm = d->pcm;
  out->bytes = in.block_bytes;
  out->consumed = next < size ? static_cast<size_t>(next) : size;
  return true;
}

void transform_destroy(VexilMovie* movie, TransformDecoder* decoder) {
  if (!decoder) return;
  decoder->~TransformDecoder();
  heap_free(movie, decoder);
}
