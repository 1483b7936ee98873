// The quantisation-noise kernels of the transform encoder's quantiser search: a plain reference and an
// SSE2 version giving the same sums, chosen once per encoder.
#pragma once

#include <cstdint>

// Sum over v[0..count) of (q x n - |v|)^2, n = |v| x rq rounded half away from zero and limited to
// 32767 (NaN counts as the limit), accumulated in single precision in four lanes (value i in lane
// i mod 4, the values after the last whole group of four in lane 0) and added up in double.
typedef double (*TransformNoiseFn)(const float* v, uint32_t count, float q, float rq);

double transform_noise_plain(const float* v, uint32_t count, float q, float rq);

// The fastest kernel this processor runs; every kernel returns exactly what the plain one does.
TransformNoiseFn transform_noise_kernel();

// Magnitude of a scaled value rounded half away from zero and limited to 32767 (NaN: 32767).
inline float transform_rounded_magnitude(float scaled) {
  float a = scaled < 0.0f ? -scaled : scaled;
  a = a < 32767.0f ? a : 32767.0f;
  const float whole = float(int32_t(a));
  return whole + (a - whole >= 0.5f ? 1.0f : 0.0f);
}
