// Internal to the blitter: the kernel signature, the plain reference kernels and, on x86 (32 and 64
// bits), the MMX kernels with the processor check. Tests call the kernels directly to compare them.
#pragma once

#include <cstddef>
#include <cstdint>

// One rectangle for a kernel. dest points at the scaled destination origin of the rectangle, src at
// its first source pixel; w and h are positive source sizes. Checked by VexilBlitterCopy.
struct BlitArgs {
  uint8_t* dest;
  ptrdiff_t dest_pitch;
  const uint8_t* src;
  ptrdiff_t src_pitch;
  int32_t w;
  int32_t h;
  const uint16_t* colours;  // colour table (16-bit kernels)
  const void* smooth;       // smoothing table (kernels 3 and 9)
};

typedef void (*BlitKernel)(const BlitArgs& a);

// Plain kernels, by kernel number.
void blit_8_1x(const BlitArgs& a);         // 0
void blit_8_2x(const BlitArgs& a);         // 1
void blit_8_2x_interlace(const BlitArgs& a);  // 2
void blit_8_2x_smooth(const BlitArgs& a);  // 3
void blit_16_1x(const BlitArgs& a);        // 6
void blit_16_2x(const BlitArgs& a);        // 7
void blit_16_2x_interlace(const BlitArgs& a);  // 8
void blit_16_2x_smooth(const BlitArgs& a);  // 9

// The plain kernel for a kernel number, or null for 4, 5 and anything above 9.
BlitKernel blit_plain_kernel(uint32_t kernel);

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
#define VEXIL_BLIT_HAS_MMX 1
// MMX versions of kernels 1 and 2 (blitter_mmx.cpp). Only call them when blit_cpu_has_mmx().
void blit_8_2x_mmx(const BlitArgs& a);
void blit_8_2x_interlace_mmx(const BlitArgs& a);
// The processor lets the alignment-check and identification flags of EFLAGS toggle and CPUID
// function 1 reports MMX. Asks the processor on every call.
bool blit_cpu_has_mmx();
#endif
