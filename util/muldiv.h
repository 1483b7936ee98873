// Multiply-then-divide of unsigned 64-bit numbers through a 128-bit intermediate: rate, frame-count and
// position arithmetic whose products do not fit 64 bits. Plain functions, any thread.
#pragma once

#include <cstdint>

// floor(a × b / c) from 32-bit limbs: the product as two 64-bit halves, then restoring division one
// quotient bit at a time. UINT64_MAX when c is 0 or the quotient does not fit 64 bits. The form used
// where the compiler has no 128-bit integers (32-bit targets).
inline uint64_t mul_div_u64_limbs(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return UINT64_MAX;
  const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  uint64_t lo = (middle << 32) | (p00 & 0xffffffffu);
  uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  if (hi >= c) return UINT64_MAX;
  for (int i = 0; i < 64; ++i) {
    const uint64_t carry = hi >> 63;
    hi = (hi << 1) | (lo >> 63);
    lo <<= 1;
    if (carry || hi >= c) {
      hi -= c;
      lo |= 1;
    }
  }
  return lo;
}

// floor(a × b / c) with an exact 128-bit product. UINT64_MAX when c is 0 or the quotient does not fit
// 64 bits.
inline uint64_t mul_div_u64(uint64_t a, uint64_t b, uint64_t c) {
#if defined(__SIZEOF_INT128__)
  if (c == 0) return UINT64_MAX;
  const unsigned __int128 q = static_cast<unsigned __int128>(a) * b / c;
  return q > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(q);
#else
  return mul_div_u64_limbs(a, b, c);
#endif
}
