// The FFT tables and the radix-2 complex FFT shared by the transform sound decoder and encoder.
#include "runtime/transform_fft.h"

#include <cmath>

#if defined(__i386__) || defined(__x86_64__)
#define VEXIL_FFT_HAS_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kAlign = 32;

size_t align_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Floats of the paired stage roots: 4 per root of every stage from size 8 up (m - 4 roots in all).
size_t stage_floats(size_t m) { return m > 4 ? 4 * (m - 4) : 0; }

// The two radix-2 stages of sizes 2 and 4, whose roots are 1 and i.
inline void first_stages(TransformCplx* z, uint32_t m) {
  for (uint32_t i = 0; i < m; i += 4) {
    TransformCplx a = z[i], b = z[i + 1], c = z[i + 2], e = z[i + 3];
    TransformCplx s0{a.re + b.re, a.im + b.im}, s1{a.re - b.re, a.im - b.im};
    TransformCplx s2{c.re + e.re, c.im + e.im}, s3{c.re - e.re, c.im - e.im};
    // s3 times i.
    TransformCplx t3{-s3.im, s3.re};
    z[i] = {s0.re + s2.re, s0.im + s2.im};
    z[i + 2] = {s0.re - s2.re, s0.im - s2.im};
    z[i + 1] = {s1.re + t3.re, s1.im + t3.im};
    z[i + 3] = {s1.re - t3.re, s1.im - t3.im};
  }
}

#if defined(VEXIL_FFT_HAS_SSE2)

// Two butterflies per step: lanes (re, im) of roots j and j + 1. b = hi x w is formed as
// hi x (wr, wr) + swap(hi) x (-wi, wi), which rounds exactly as the plain kernel's products and sums.
__attribute__((target("sse2"))) void fft_sse2(const TransformFft* f, TransformCplx* z) {
  const uint32_t m = f->half;
  first_stages(z, m);
  const float* roots = f->stages;
  float* base = &z[0].re;
  for (uint32_t size = 8; size <= m; size <<= 1) {
    const uint32_t h = size >> 1;
    for (uint32_t i = 0; i < m; i += size) {
      float* lo = base + 2 * size_t(i);
      float* hi = lo + 2 * size_t(h);
      for (uint32_t j = 0; j < h; j += 2) {
        const __m128 wr = _mm_loadu_ps(roots + 4 * j);
        const __m128 wi = _mm_loadu_ps(roots + 4 * j + 4);
        const __m128 a = _mm_loadu_ps(lo + 2 * j);
        const __m128 c = _mm_loadu_ps(hi + 2 * j);
        const __m128 swapped = _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 b = _mm_add_ps(_mm_mul_ps(c, wr), _mm_mul_ps(swapped, wi));
        _mm_storeu_ps(lo + 2 * j, _mm_add_ps(a, b));
        _mm_storeu_ps(hi + 2 * j, _mm_sub_ps(a, b));
      }
    }
    roots += 4 * h;
  }
}

#endif

}  // namespace

size_t transform_fft_bytes(uint32_t n, bool cosine) {
  const size_t m = n / 2;
  size_t bytes = align_up(sizeof(TransformCplx) * (m / 2)) + align_up(sizeof(uint32_t) * m) +
                 align_up(sizeof(TransformCplx) * m) + align_up(sizeof(float) * stage_floats(m));
  if (cosine) bytes += align_up(sizeof(TransformCplx) * (m + 1));
  return bytes;
}

void transform_fft_init(TransformFft* f, uint32_t n, bool cosine, uint8_t* memory) {
  const uint32_t m = n / 2;
  f->n = n;
  f->half = m;
  TransformCplx* roots = reinterpret_cast<TransformCplx*>(memory);
  memory += align_up(sizeof(TransformCplx) * (m / 2));
  for (uint32_t k = 0; k < m / 2; ++k) {
    const double a = 2.0 * kPi * k / m;
    roots[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  }
  f->roots = roots;
  uint32_t* rev = reinterpret_cast<uint32_t*>(memory);
  memory += align_up(sizeof(uint32_t) * m);
  uint32_t bits = 0;
  while ((1u << bits) < m) ++bits;
  for (uint32_t k = 0; k < m; ++k) {
    uint32_t r = 0;
    for (uint32_t b = 0; b < bits; ++b) r |= ((k >> b) & 1u) << (bits - 1 - b);
    rev[k] = r;
  }
  f->bitrev = rev;
  TransformCplx* post = reinterpret_cast<TransformCplx*>(memory);
  memory += align_up(sizeof(TransformCplx) * m);
  for (uint32_t k = 0; k < m; ++k) {
    const double a = 2.0 * kPi * k / n;
    post[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  }
  f->post = post;
  // Per stage of size s (h = s / 2 roots e^(2 pi i j / s) = roots[j * m / s]), pairs of roots as
  // (wr0, wr0, wr1, wr1) then (-wi0, wi0, -wi1, wi1).
  float* stages = reinterpret_cast<float*>(memory);
  memory += align_up(sizeof(float) * stage_floats(m));
  float* out = stages;
  for (uint32_t size = 8; size <= m; size <<= 1) {
    const uint32_t h = size / 2, step = m / size;
    for (uint32_t j = 0; j < h; j += 2) {
      const TransformCplx w0 = roots[j * step], w1 = roots[(j + 1) * step];
      const float pair[8] = {w0.re, w0.re, w1.re, w1.re, -w0.im, w0.im, -w1.im, w1.im};
      for (float v : pair) *out++ = v;
    }
  }
  f->stages = stages;
  f->kernel = transform_fft_plain;
#if defined(VEXIL_FFT_HAS_SSE2)
  if (__builtin_cpu_supports("sse2")) f->kernel = fft_sse2;
#endif
  f->pre = nullptr;
  if (cosine) {
    TransformCplx* pre = reinterpret_cast<TransformCplx*>(memory);
    for (uint32_t k = 0; k <= m; ++k) {
      const double a = kPi * k / (2.0 * n);
      pre[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    f->pre = pre;
  }
}

void transform_fft_plain(const TransformFft* f, TransformCplx* z) {
  const uint32_t m = f->half;
  const TransformCplx* tw = f->roots;
  first_stages(z, m);
  for (uint32_t size = 8; size <= m; size <<= 1) {
    const uint32_t h = size >> 1;
    const uint32_t step = m / size;
    for (uint32_t i = 0; i < m; i += size) {
      TransformCplx* lo = z + i;
      TransformCplx* hi = z + i + h;
      for (uint32_t j = 0; j < h; ++j) {
        const TransformCplx w = tw[j * step];
        const float br = hi[j].re * w.re - hi[j].im * w.im;
        const float bi = hi[j].re * w.im + hi[j].im * w.re;
        const float ar = lo[j].re, ai = lo[j].im;
        lo[j] = {ar + br, ai + bi};
        hi[j] = {ar - br, ai - bi};
      }
    }
  }
}
