// Test helper: writes transform sound blocks bit by bit from quantised coefficients, band codes and
// the two float fields of each pass.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "runtime/transform.h"
#include "support/bit_writer.h"

namespace transformtest {

using BitWriter = testkit::BitWriter;

// A 29-bit float field as sent: value = mant x 2^(exp - 23), negated when sign is set.
struct Float29 {
  uint32_t exp = 23, mant = 0, sign = 0;
  double value() const { return (sign ? -1.0 : 1.0) * std::ldexp(double(mant), int(exp) - 23); }
};

// An integer value exactly, as exponent 23 (|v| < 2^23).
inline Float29 f29(int32_t v) { return Float29{23, uint32_t(v < 0 ? -v : v), v < 0 ? 1u : 0u}; }

// One pass of a block: the two float fields, the band codes and the quantised magnitudes of
// coefficients 2..N-1 (index 0 and 1 unused).
struct Pass {
  Float29 c0, c1;
  std::vector<uint32_t> codes;
  std::vector<int32_t> q;
};

inline uint32_t bit_length(uint32_t v) {
  uint32_t n = 0;
  while (v) ++n, v >>= 1;
  return n;
}

inline constexpr uint8_t kRuns[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

// Writes the coefficient runs of one pass: groups of 8 with the width of their largest magnitude;
// with long_runs, neighbouring groups of one width are joined with the longest run code that fits.
inline void put_runs(BitWriter* bw, const std::vector<int32_t>& q, bool long_runs) {
  const uint32_t n = uint32_t(q.size());
  std::vector<uint32_t> widths;
  for (uint32_t j = 2; j < n; j += 8) {
    uint32_t mx = 0;
    for (uint32_t i = j; i < j + 8 && i < n; ++i) mx = std::max(mx, uint32_t(std::abs(q[i])));
    widths.push_back(bit_length(mx));
  }
  uint32_t g = 0;
  while (g < widths.size()) {
    const uint32_t w = widths[g];
    const uint32_t remaining = uint32_t(widths.size()) - g;
    int best = -1;
    uint32_t groups = 1;
    if (long_runs) {
      for (int t = 0; t < 16; ++t) {
        const uint32_t cnt = std::min<uint32_t>(kRuns[t], remaining);
        if (cnt <= 1) break;
        bool same = true;
        for (uint32_t i = 0; i < cnt; ++i) same = same && widths[g + i] == w;
        if (!same) break;
        best = t;
        groups = cnt;
      }
    }
    if (best < 0) {
      bw->put(0, 1);
    } else {
      bw->put(1, 1);
      bw->put(uint32_t(best), 4);
    }
    bw->put(w, 4);
    const uint32_t begin = 2 + 8 * g, end = std::min(n, 2 + 8 * (g + groups));
    if (w > 0) {
      for (uint32_t j = begin; j < end; ++j) {
        const uint32_t a = uint32_t(std::abs(q[j]));
        bw->put(a, w);
        if (a) bw->put(q[j] < 0 ? 1 : 0, 1);
      }
    }
    g += groups;
  }
}

inline void put_float(BitWriter* bw, const Float29& f) {
  bw->put(f.exp, 5);
  bw->put(f.mant, 23);
  bw->put(f.sign, 1);
}

inline std::vector<uint8_t> write_block(const TransformInfo& in, const std::vector<Pass>& passes, bool long_runs) {
  BitWriter bw;
  if (in.cosine) bw.put(0, 2);
  for (const Pass& p : passes) {
    put_float(&bw, p.c0);
    put_float(&bw, p.c1);
    for (uint32_t k = 0; k < in.band_count; ++k) bw.put(p.codes[k], 8);
    put_runs(&bw, p.q, long_runs);
  }
  bw.finish();
  return bw.bytes;
}

// A pass with every coefficient zero and every band code 0.
inline Pass silent_pass(const TransformInfo& in) {
  Pass p;
  p.codes.assign(in.band_count, 0);
  p.q.assign(in.transform_length, 0);
  return p;
}

inline Pass dc_pass(const TransformInfo& in, Float29 c0) {
  Pass p = silent_pass(in);
  p.c0 = c0;
  return p;
}

}  // namespace transformtest
