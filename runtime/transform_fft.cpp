// The FFT tables and the radix-2 complex FFT shared by the transform sound decoder and encoder.
#include "runtime/transform_fft.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kAlign = 32;

size_t align_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

size_t transform_fft_bytes(uint32_t n, bool cosine) {
  const size_t m = n / 2;
  size_t bytes = align_up(sizeof(TransformCplx) * (m / 2)) + align_up(sizeof(uint32_t) * m) +
                 align_up(sizeof(TransformCplx) * m);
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

void transform_fft(const TransformFft* f, TransformCplx* z) {
  const uint32_t m = f->half;
  const TransformCplx* tw = f->roots;
  // The first two stages have trivial twiddles (1 and i).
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
