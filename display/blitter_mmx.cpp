// MMX versions of the doubling and interlacing blit kernels (32-bit x86 only), and the processor check.
#include "display/blitter_kernels.h"

#if defined(VEXIL_BLIT_HAS_MMX)

// The rest of the build targets plain i686; only this file's functions may use MMX registers, and each
// kernel leaves them with EMMS before returning.
#pragma GCC push_options
#pragma GCC target("mmx")
#include <cpuid.h>
#include <mmintrin.h>

namespace {

// An __m64 that may sit at any address (surface rows need not be 8-byte aligned).
typedef int m64u __attribute__((__vector_size__(8), __may_alias__, __aligned__(1)));

inline __m64 load(const uint8_t* p) { return __m64(*reinterpret_cast<const m64u*>(p)); }
inline void store(uint8_t* p, __m64 v) { *reinterpret_cast<m64u*>(p) = m64u(v); }

// Whether the given EFLAGS bit can be flipped; the flags are put back as they were.
bool eflags_bit_toggles(uint32_t bit) {
  uint32_t before, after;
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl %2, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl\n\t"
      : "=&r"(before), "=&r"(after)
      : "r"(bit)
      : "cc", "memory");
  return ((before ^ after) & bit) != 0;
}

// 16 source pixels to 32 doubled bytes at d.
inline void double_16(uint8_t* d, const uint8_t* s) {
  const __m64 a = load(s), b = load(s + 8);
  store(d, _mm_unpacklo_pi8(a, a));
  store(d + 8, _mm_unpackhi_pi8(a, a));
  store(d + 16, _mm_unpacklo_pi8(b, b));
  store(d + 24, _mm_unpackhi_pi8(b, b));
}

// 4 source pixels through the colour table to 8 doubled 16-bit colours at d (and d2 when given).
inline void double_colours_4(uint8_t* d, uint8_t* d2, const uint8_t* s, const uint16_t* colours) {
  const __m64 c0 = _mm_cvtsi32_si64(int(colours[s[0]] * 0x10001u));
  const __m64 c1 = _mm_cvtsi32_si64(int(colours[s[1]] * 0x10001u));
  const __m64 c2 = _mm_cvtsi32_si64(int(colours[s[2]] * 0x10001u));
  const __m64 c3 = _mm_cvtsi32_si64(int(colours[s[3]] * 0x10001u));
  const __m64 lo = _mm_unpacklo_pi32(c0, c1), hi = _mm_unpacklo_pi32(c2, c3);
  store(d, lo);
  store(d + 8, hi);
  if (d2) {
    store(d2, lo);
    store(d2 + 8, hi);
  }
}

void blit_8_doubled(const BlitArgs& a, bool both_rows) {
  for (int32_t r = 0; r < a.h; ++r) {
    const uint8_t* s = a.src + r * a.src_pitch;
    uint8_t* d0 = a.dest + 2 * r * a.dest_pitch;
    uint8_t* d1 = d0 + a.dest_pitch;
    int32_t k = 0;
    for (; k + 16 <= a.w; k += 16) {
      double_16(d0 + 2 * k, s + k);
      if (both_rows) double_16(d1 + 2 * k, s + k);
    }
    for (; k < a.w; ++k) {
      d0[2 * k] = d0[2 * k + 1] = s[k];
      if (both_rows) d1[2 * k] = d1[2 * k + 1] = s[k];
    }
  }
  _mm_empty();
}

void blit_16_doubled(const BlitArgs& a, bool both_rows) {
  for (int32_t r = 0; r < a.h; ++r) {
    const uint8_t* s = a.src + r * a.src_pitch;
    uint8_t* d0 = a.dest + 2 * r * a.dest_pitch;
    uint8_t* d1 = both_rows ? d0 + a.dest_pitch : nullptr;
    int32_t k = 0;
    for (; k + 4 <= a.w; k += 4) double_colours_4(d0 + 4 * k, d1 ? d1 + 4 * k : nullptr, s + k, a.colours);
    for (; k < a.w; ++k) {
      const uint32_t c = a.colours[s[k]] * 0x10001u;
      __builtin_memcpy(d0 + 4 * k, &c, 4);
      if (d1) __builtin_memcpy(d1 + 4 * k, &c, 4);
    }
  }
  _mm_empty();
}

}  // namespace

void blit_8_2x_mmx(const BlitArgs& a) { blit_8_doubled(a, true); }
void blit_8_2x_interlace_mmx(const BlitArgs& a) { blit_8_doubled(a, false); }
void blit_16_2x_mmx(const BlitArgs& a) { blit_16_doubled(a, true); }
void blit_16_2x_interlace_mmx(const BlitArgs& a) { blit_16_doubled(a, false); }

bool blit_cpu_has_mmx() {
  const uint32_t EFLAGS_AC = 1u << 18, EFLAGS_ID = 1u << 21;
  if (!eflags_bit_toggles(EFLAGS_AC) || !eflags_bit_toggles(EFLAGS_ID)) return false;
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & bit_MMX) != 0;
}

#pragma GCC pop_options

#endif  // VEXIL_BLIT_HAS_MMX
