// a x b / c on 64-bit unsigned values without overflow in the product, for byte counts made from
// rates, durations and sample sizes.
#pragma once

#include <cstdint>

// floor(a x b / c), or UINT64_MAX when the quotient does not fit 64 bits or c is 0.
inline uint64_t mul_div_u64(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return UINT64_MAX;
  if (a == 0 || b == 0) return 0;
  if (a <= UINT64_MAX / b) return a * b / c;
  // The 128-bit product from 32-bit halves, then a bit-by-bit division.
  const uint64_t al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
  const uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
  const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  uint64_t lo = (mid << 32) | (ll & 0xFFFFFFFFu);
  if (hi >= c) return UINT64_MAX;
  uint64_t q = 0;
  for (int i = 0; i < 64; ++i) {
    const bool carry = (hi >> 63) != 0;
    hi = hi << 1 | lo >> 63;
    lo <<= 1;
    q <<= 1;
    if (carry || hi >= c) {
      hi -= c;
      q |= 1;
    }
  }
  return q;
}
