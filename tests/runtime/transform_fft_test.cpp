// Tests of the transform FFT kernels: the chosen kernel against the plain one (bit for bit) and both
// against a direct sum, at every size, without writes outside the array.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/transform_fft.h"

namespace {

struct Tables {
  std::vector<uint8_t> memory;
  TransformFft fft;
  explicit Tables(uint32_t n) : memory(transform_fft_bytes(n, true) + 32) {
    uint8_t* p = memory.data();
    p += (32 - reinterpret_cast<uintptr_t>(p) % 32) % 32;
    transform_fft_init(&fft, n, true, p);
  }
};

TEST(TransformFft, KernelsAgreeBitForBitAndWithADirectSum) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(-30000.0f, 30000.0f);
  const float sentinel = 12345.678f;
  for (uint32_t m = 4; m <= 2048; m *= 2) {
    SCOPED_TRACE(m);
    Tables t(2 * m);
    std::vector<TransformCplx> in(m);
    for (auto& c : in) c = {u(rng), u(rng)};
    // Bit-reversed input with sentinels after the array.
    std::vector<TransformCplx> a(m + 3, TransformCplx{sentinel, sentinel});
    for (uint32_t j = 0; j < m; ++j) a[t.fft.bitrev[j]] = in[j];
    std::vector<TransformCplx> b = a;
    transform_fft_plain(&t.fft, a.data());
    transform_fft(&t.fft, b.data());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(TransformCplx) * (m + 3)), 0);
    for (uint32_t k = m; k < m + 3; ++k) EXPECT_EQ(b[k].re, sentinel);
    double worst = 0, scale = 0;
    for (uint32_t k = 0; k < m; ++k) {
      double re = 0, im = 0;
      for (uint32_t j = 0; j < m; ++j) {
        const double ang = 2 * 3.14159265358979323846 * double((uint64_t(j) * k) % m) / m;
        re += in[j].re * std::cos(ang) - in[j].im * std::sin(ang);
        im += in[j].re * std::sin(ang) + in[j].im * std::cos(ang);
      }
      worst = std::max({worst, std::fabs(re - a[k].re), std::fabs(im - a[k].im)});
      scale = std::max({scale, std::fabs(re), std::fabs(im)});
    }
    EXPECT_LT(worst, scale * 1e-5);
  }
}

}  // namespace
