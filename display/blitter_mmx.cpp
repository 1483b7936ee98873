// MMX versions of the 8-bit doubling and interlacing blit kernels (x86, 32 and 64 bits), and the
// processor check. The deliverable is the 32-bit build; the same code in the 64-bit build lets the kernels be
// tested and measured where 32-bit programs cannot run.
#include "display/blitter_kernels.h"

#if defined(VEXIL_BLIT_HAS_MMX)

// The rest of the 32-bit build targets plain i686; only this file's functions may use MMX registers,
// and each kernel leaves them with EMMS before returning.
#pragma GCC push_options
#pragma GCC target("mmx")
#include <cpuid.h>
#include <mmintrin.h>

namespace {

// An __m64 that may sit at any address (surface rows need not be 8-byte aligned).
typedef int m64u __attribute__((__vector_size__(8), __may_alias__, __aligned__(1)));

inline __m64 load(const uint8_t* p) { return __m64(*reinterpret_cast<const m64u*>(p)); }
inline void store(uint8_t* p, __m64 v) { *reinterpret_cast<m64u*>(p) = m64u(v); }

// Whether the given EFLAGS bit can be flipped; the flags are put back as they were. One asm block: with
// the alignment-check flag flipped, no other code may run before it is put back.
bool eflags_bit_toggles(uint32_t bit) {
#if defined(__x86_64__)
  uint64_t before, after;
  const uint64_t mask = bit;
  // The pushes would overwrite the red zone below the stack pointer (System V): step over it first.
  __asm__ volatile(
      "leaq -128(%%rsp), %%rsp\n\t"
      "pushfq\n\t"
      "popq %0\n\t"
      "movq %0, %1\n\t"
      "xorq %2, %1\n\t"
      "pushq %1\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %1\n\t"
      "pushq %0\n\t"
      "popfq\n\t"
      "leaq 128(%%rsp), %%rsp\n\t"
      : "=&r"(before), "=&r"(after)
      : "r"(mask)
      : "cc", "memory");
#else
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
#endif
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

}  // namespace

void blit_8_2x_mmx(const BlitArgs& a) { blit_8_doubled(a, true); }
void blit_8_2x_interlace_mmx(const BlitArgs& a) { blit_8_doubled(a, false); }

bool blit_cpu_has_mmx() {
  const uint32_t EFLAGS_AC = 1u << 18, EFLAGS_ID = 1u << 21;
  if (!eflags_bit_toggles(EFLAGS_AC) || !eflags_bit_toggles(EFLAGS_ID)) return false;
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & bit_MMX) != 0;
}

#pragma GCC pop_options

#endif  // VEXIL_BLIT_HAS_MMX
