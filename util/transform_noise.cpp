// The quantisation-noise kernels of the transform encoder: plain C++ and SSE2 (x86 processors that
// have it; the 32-bit build checks at run time).
#include "util/transform_noise.h"

#if defined(__i386__) || defined(__x86_64__)
#define VEXIL_NOISE_HAS_SSE2 1
#include <emmintrin.h>
#endif

// Keeps four single-precision partial sums in the order the SSE2 kernel's vector lanes add them,
// so both kernels return identical results; e.g. count 6 puts v[0], v[4] and v[5] in lane 0.
double transform_noise_plain(const float* v, uint32_t count, float q, float rq) {
  float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    for (uint32_t k = 0; k < 4; ++k) {
      const float x = v[i + k];
      const float d = q * transform_rounded_magnitude(x * rq) - (x < 0.0f ? -x : x);
      lane[k] += d * d;
    }
  }
  for (; i < count; ++i) {
    const float x = v[i];
    const float d = q * transform_rounded_magnitude(x * rq) - (x < 0.0f ? -x : x);
    lane[0] += d * d;
  }
  return double(lane[0]) + lane[1] + lane[2] + lane[3];
}

#if defined(VEXIL_NOISE_HAS_SSE2)

namespace {

__attribute__((target("sse2"))) double noise_sse2(const float* v, uint32_t count, float q, float rq) {
  const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 limit = _mm_set1_ps(32767.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 qv = _mm_set1_ps(q), rqv = _mm_set1_ps(rq);
  __m128 acc = _mm_setzero_ps();
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 x = _mm_loadu_ps(v + i);
    // min(a, limit) gives the limit for a NaN a, as the plain kernel does.
    const __m128 a = _mm_min_ps(_mm_and_ps(_mm_mul_ps(x, rqv), abs_mask), limit);
    // a is nonnegative and at most 32767, so truncating to int32 gives its whole part exactly.
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(a));
    // The compare mask ANDed with 1.0 adds 1 when the fraction is at least one half: a = 2.5 gives
    // whole 2 plus 1, so 3, as the plain rounding does.
    const __m128 up = _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(a, whole), half), one);
    const __m128 d = _mm_sub_ps(_mm_mul_ps(qv, _mm_add_ps(whole, up)), _mm_and_ps(x, abs_mask));
    acc = _mm_add_ps(acc, _mm_mul_ps(d, d));
  }
  // Tail values join lane 0 after the vector sums are stored, matching the plain kernel's order.
  float lane[4];
  _mm_storeu_ps(lane, acc);
  for (; i < count; ++i) {
    const float x = v[i];
    const float d = q * transform_rounded_magnitude(x * rq) - (x < 0.0f ? -x : x);
    lane[0] += d * d;
  }
  return double(lane[0]) + lane[1] + lane[2] + lane[3];
}

}  // namespace

TransformNoiseFn transform_noise_kernel() {
  // Processor features are queried at run time, so processors without SSE2 fall back to the plain
  // kernel.
  return __builtin_cpu_supports("sse2") ? noise_sse2 : transform_noise_plain;
}

#else

TransformNoiseFn transform_noise_kernel() { return transform_noise_plain; }

#endif
