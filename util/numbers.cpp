// Decimal text, grouped thousands, durations in words, fractions and frame periods.
#include "util/numbers.h"

#include <cstdio>
#include <cstring>
#include <numeric>

#include "util/switch_core.h"

namespace {

// Reads digits with an optional decimal point into n/d (d a power of ten). Digits that would take n or
// d past the signed 32-bit range stop adding to the value (in the integer part n stays at the largest
// value); they are still consumed.
const char* read_decimal(const char* p, uint64_t* n, uint64_t* d) {
  constexpr uint64_t kMax = INT32_MAX;
  *n = 0;
  *d = 1;
  bool full = false;
  for (; switch_is_digit(*p); ++p) {
    uint64_t next = *n * 10 + static_cast<uint64_t>(*p - '0');
    if (full || next > kMax) {
      full = true;
      *n = kMax;
    } else {
      *n = next;
    }
  }
  if (*p == '.') {
    ++p;
    for (; switch_is_digit(*p); ++p) {
      uint64_t next = *n * 10 + static_cast<uint64_t>(*p - '0');
      if (full || next > kMax || *d * 10 > kMax) {
        full = true;
        continue;
      }
      *n = next;
      *d *= 10;
    }
  }
  if (*n != 0) {
    uint64_t g = std::gcd(*n, *d);
    *n /= g;
    *d /= g;
  }
  return p;
}

char* append(char* out, const char* text) {
  size_t n = std::strlen(text);
  std::memcpy(out, text, n + 1);
  return out + n;
}

char* append_number(char* out, uint32_t value) {
  char digits[12];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
  return append(out, digits);
}

}  // namespace

extern "C" {

char* VEXIL_API U32toa(char* out, uint32_t value) {
  int64_t v = static_cast<int32_t>(value);
  int n = std::snprintf(out, 12, "%lld", static_cast<long long>(v));
  return out + n;
}

uint32_t VEXIL_API atoU32(const char* s) {
  if (!s) return 0;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint64_t v = 0;
  bool over = false;
  for (; switch_is_digit(*s); ++s) {
    v = v * 10 + static_cast<uint64_t>(*s - '0');
    if (v > UINT32_MAX) {
      over = true;
      v = UINT32_MAX;
    }
  }
  if (over) return UINT32_MAX;
  uint32_t r = static_cast<uint32_t>(v);
  return negative ? 0u - r : r;
}

char* VEXIL_API CommaNum(char* out, uint64_t value) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
  char* p = out;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) *p++ = ',';
    *p++ = digits[i];
  }
  *p = '\0';
  return out;
}

char* VEXIL_API GetElapsedTime(char* out, uint32_t t) {
  char* p = out;
  *p = '\0';
  if (t < 1000) {
    p = append_number(p, t);
    p = append(p, " millisecond");
    if (t != 1) append(p, "s");
  } else if (t < 60000) {
    uint32_t s = t / 1000;
    p = append_number(p, s);
    p = append(p, " second");
    if (s != 1) append(p, "s");
  } else if (t < 3600000) {
    uint32_t m = t / 60000, s = (t % 60000) / 1000;
    p = append_number(p, m);
    p = append(p, m == 1 ? " minute " : " minutes ");
    p = append_number(p, s);
    p = append(p, " second");
    if (s != 1) append(p, "s");
  } else {
    uint32_t h = t / 3600000, m = (t % 3600000) / 60000;
    p = append_number(p, h);
    p = append(p, h == 1 ? " hour " : " hours ");
    p = append_number(p, m);
    p = append(p, " minute");
    if (m != 1) append(p, "s");
  }
  return out;
}

const char* VEXIL_API atofr(const char* text, int32_t* numerator, int32_t* denominator) {
  int32_t dummy_n = 0, dummy_d = 1;
  if (!numerator) numerator = &dummy_n;
  if (!denominator) denominator = &dummy_d;
  *numerator = 0;
  *denominator = 1;
  if (!text) return text;
  const char* p = text;
  if (!switch_is_digit(*p) && *p != '.' && *p != '-') return p;
  bool negative = *p == '-';
  if (negative) ++p;
  uint64_t n = 0, d = 1;
  p = read_decimal(p, &n, &d);
  if (p[0] == ';' && switch_is_digit(p[1])) {
    uint64_t pn = 0, pd = 1;
    p = read_decimal(p + 1, &pn, &pd);
    n *= pd;  // both factors are below 2^31, so the products fit 64 bits
    d *= pn;
    if (n != 0 && d != 0) {
      uint64_t g = std::gcd(n, d);
      n /= g;
      d /= g;
    }
    if (d == 0) {
      d = 1;  // "n;0": a zero denominator is stored as 1
    }
    if (n / d > INT32_MAX) {
      n = INT32_MAX;
      d = 1;
    }
    // A quotient of two 31-bit fractions may need up to 62 bits: keep the ratio as closely as 32 bits
    // allow, then in lowest terms again (halving both can leave a common factor).
    while (n > INT32_MAX || d > INT32_MAX) {
      n >>= 1;
      d >>= 1;
    }
    if (d == 0) d = 1;
    if (n != 0) {
      const uint64_t g = std::gcd(n, d);
      n /= g;
      d /= g;
    }
  }
  *numerator = negative ? -static_cast<int32_t>(n) : static_cast<int32_t>(n);
  *denominator = static_cast<int32_t>(d);
  return p;
}

void VEXIL_API GCDNums(uint32_t* a, uint32_t* b) {
  if (!a || !b || *a == 0 || *b == 0) return;
  uint32_t g = static_cast<uint32_t>(std::gcd(*a, *b));
  *a /= g;
  *b /= g;
}

int32_t VEXIL_API MakeFrameRate(int32_t rate) {
  if (rate == 0) return 0;
  int64_t r = rate;
  int64_t period;
  if (r < -1500) period = -r;
  else if (r < 0) period = -r * 100;
  else period = 100000 / r;
  if (period > INT32_MAX) period = INT32_MAX;
  return period < 5 ? 5 : static_cast<int32_t>(period);
}

}  // extern "C"
