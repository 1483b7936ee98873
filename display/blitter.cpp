// The pixel-copy blitter: the record and its tables, the plain kernels, kernel choice and the MMX switch.
#include "display/blitter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "display/blitter_kernels.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t HEADER_SIZE = 256;
constexpr uint32_t PALETTE_SIZE = 768;
constexpr uint32_t COLOUR_TABLE_SIZE = 512;
constexpr uint32_t SMOOTH_TABLE_SIZE = 0x20000;
static_assert(sizeof(VexilBlitter) <= HEADER_SIZE, "the blitter header must fit its 256 bytes");

const char* const KERNEL_NAMES[10] = {
    "8-bit 1x",  "8-bit 2x",  "8-bit 2x Interlaced",  "8-bit 2x Smoothing",  nullptr,
    nullptr,     "16-bit 1x", "16-bit 2x",            "16-bit 2x Interlaced", "16-bit 2x Smoothing"};

bool is_16bit(uint32_t mode) { return (mode & 0x80000000u) != 0; }
bool valid_depth(uint32_t mode) { return (mode & VEXIL_BLIT_DEPTH_MASK) != 0x40000000u; }
bool is_smooth_kernel(uint32_t kernel) { return kernel == 3 || kernel == 9; }
// Only the 8-bit doubling kernels have MMX versions; see KERNELS for why the 16-bit ones do not.
bool has_mmx_version(uint32_t kernel) { return kernel == 1 || kernel == 2; }

uint32_t kernel_of(uint32_t mode) {
  uint32_t kernel = is_16bit(mode) ? 6 : 0;
  if (mode & VEXIL_BLIT_2X_SMOOTH) {
    kernel += 3;
  } else if (mode & VEXIL_BLIT_2X_INTERLACE) {
    kernel += 2;
  } else if (mode & VEXIL_BLIT_2X) {
    kernel += 1;
  }
  return kernel;
}

// Packs 8-bit components into 5-6-5 or 5-5-5 by dropping their low bits.
uint16_t pack(uint32_t depth, uint32_t r, uint32_t g, uint32_t b) {
  if (depth == VEXIL_BLIT_565) return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

void (*g_sound_service)() = nullptr;

void call_sound_service() {
  if (g_sound_service) g_sound_service();
}

void build_colour_table(VexilBlitter* b, uint32_t depth) {
  const uint8_t* p = b->palette;
  for (uint32_t i = 0; i < 256; ++i) {
    b->colour_table[i] = pack(depth, p[i * 3], p[i * 3 + 1], p[i * 3 + 2]);
  }
  b->colour_table_count = b->palette_count;
  b->colour_table_depth = depth;
}

void build_smooth_table_16(VexilBlitter* b, uint32_t depth) {
  const uint8_t* p = b->palette;
  uint16_t* t = static_cast<uint16_t*>(b->smooth_table);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t ri = p[i * 3] & 0xFE, gi = p[i * 3 + 1] & 0xFE, bi = p[i * 3 + 2] & 0xFE;
    for (uint32_t j = 0; j < 256; ++j) {
      const uint32_t r = (ri + (p[j * 3] & 0xFE)) >> 1;
      const uint32_t g = (gi + (p[j * 3 + 1] & 0xFE)) >> 1;
      const uint32_t bl = (bi + (p[j * 3 + 2] & 0xFE)) >> 1;
      t[i * 256 + j] = pack(depth, r, g, bl);
    }
  }
}

// Nearest palette index to the average of every pair, searched in order of red so that the search can
// stop once red alone is farther away than the best match and the reds have passed the target's.
void build_smooth_table_8(VexilBlitter* b) {
  const uint8_t* p = b->palette;
  uint8_t* t = static_cast<uint8_t*>(b->smooth_table);
  uint8_t order[256];
  for (uint32_t i = 0; i < 256; ++i) order[i] = uint8_t(i);
  std::stable_sort(order, order + 256, [p](uint8_t x, uint8_t y) { return p[x * 3] < p[y * 3]; });
  for (uint32_t a = 0; a < 256; ++a) {
    t[a * 256 + a] = uint8_t(a);
    for (uint32_t c = a + 1; c < 256; ++c) {
      const int32_t r = (p[a * 3] + p[c * 3]) / 2;
      const int32_t g = (p[a * 3 + 1] + p[c * 3 + 1]) / 2;
      const int32_t bl = (p[a * 3 + 2] + p[c * 3 + 2]) / 2;
      int32_t best = 0x40000;
      uint8_t best_index = 0;
      for (uint32_t n = 0; n < 256; ++n) {
        const uint8_t e = order[n];
        const int32_t dr = p[e * 3] - r;
        if (dr * dr < best) {
          const int32_t dg = p[e * 3 + 1] - g, db = p[e * 3 + 2] - bl;
          const int32_t d = dr * dr + dg * dg + db * db;
          if (d < best) {
            best = d;
            best_index = e;
          }
        } else if (dr >= 0) {
          break;
        }
      }
      t[a * 256 + c] = best_index;
      t[c * 256 + a] = best_index;
    }
  }
}

// Brings the tables the current kernel needs up to date with the palette and the packing.
void rebuild_tables(VexilBlitter* b) {
  const uint32_t depth = b->mode & VEXIL_BLIT_DEPTH_MASK;
  if (b->kernel >= 6 && b->colour_table &&
      (b->colour_table_count != b->palette_count || b->colour_table_depth != depth)) {
    build_colour_table(b, depth);
  }
  if (!is_smooth_kernel(b->kernel) || !b->smooth_table) return;
  const uint32_t bits = b->kernel == 9 ? 16 : 8;
  if (b->smooth_table_bits == bits && b->smooth_table_count == b->palette_count &&
      (bits == 8 || b->smooth_table_depth == depth)) {
    return;
  }
  call_sound_service();
  if (bits == 16) {
    build_smooth_table_16(b, depth);
    b->smooth_table_depth = depth;
  } else {
    build_smooth_table_8(b);
  }
  b->smooth_table_count = b->palette_count;
  b->smooth_table_bits = bits;
  call_sound_service();
}

// MMX state: detection word (bit 0 present, bit 1 detected, bit 2 disabled by the caller) and the
// resulting use state (0 before detection, 1 no MMX, 2 MMX).
constexpr uint32_t MMX_PRESENT = 1, MMX_DETECTED = 2, MMX_DISABLED = 4;
std::atomic<uint32_t> g_mmx_detect{0};
std::atomic<uint32_t> g_mmx_state{0};

void mmx_evaluate() {
  uint32_t detect = g_mmx_detect.load();
  if (!(detect & MMX_DETECTED)) {
#if defined(VEXIL_BLIT_HAS_MMX)
    if (blit_cpu_has_mmx()) g_mmx_detect.fetch_or(MMX_PRESENT);
#endif
    g_mmx_detect.fetch_or(MMX_DETECTED);
    detect = g_mmx_detect.load();
  }
  g_mmx_state.store((detect & MMX_PRESENT) && !(detect & MMX_DISABLED) ? 2 : 1);
}

bool mmx_in_use() {
  if (g_mmx_state.load() == 0) mmx_evaluate();
  return g_mmx_state.load() == 2;
}

// Kernels by [MMX in use][kernel number].
//
// The 16-bit doubling kernels (7 and 8) stay plain with MMX too. Every output pixel costs a colour-table
// lookup, which MMX cannot do any faster; MMX only widens the stores, and the frame is limited by the
// lookups and by memory. bench_blitter at 640x480, source megapixels per second, plain against MMX:
// under 32-bit Wine 2x 1537 against 1516 and interlaced 15-27 % slower with MMX; natively on x86-64
// (best of 6 on a loaded machine) 2x 411 against 459, interlaced 551 against 583. The 8-bit ones
// gain 2.6x to 4.7x (x86-64: 2x 579 against 1895, interlaced 676 against 3190) and keep theirs.
const BlitKernel KERNELS[2][10] = {
    {blit_8_1x, blit_8_2x, blit_8_2x_interlace, blit_8_2x_smooth, nullptr, nullptr, blit_16_1x,
     blit_16_2x, blit_16_2x_interlace, blit_16_2x_smooth},
#if defined(VEXIL_BLIT_HAS_MMX)
    {blit_8_1x, blit_8_2x_mmx, blit_8_2x_interlace_mmx, blit_8_2x_smooth, nullptr, nullptr,
     blit_16_1x, blit_16_2x, blit_16_2x_interlace, blit_16_2x_smooth},
#else
    {blit_8_1x, blit_8_2x, blit_8_2x_interlace, blit_8_2x_smooth, nullptr, nullptr, blit_16_1x,
     blit_16_2x, blit_16_2x_interlace, blit_16_2x_smooth},
#endif
};

inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

// ---- Plain kernels ----

void blit_8_1x(const BlitArgs& a) {
  for (int32_t r = 0; r < a.h; ++r) {
    std::memcpy(a.dest + r * a.dest_pitch, a.src + r * a.src_pitch, size_t(a.w));
  }
}

void blit_8_2x_interlace(const BlitArgs& a) {
  for (int32_t r = 0; r < a.h; ++r) {
    const uint8_t* s = a.src + r * a.src_pitch;
    uint8_t* d = a.dest + 2 * r * a.dest_pitch;
    for (int32_t k = 0; k < a.w; ++k) d[2 * k] = d[2 * k + 1] = s[k];
  }
}

void blit_8_2x(const BlitArgs& a) {
  blit_8_2x_interlace(a);
  for (int32_t r = 0; r < a.h; ++r) {
    uint8_t* d = a.dest + 2 * r * a.dest_pitch;
    std::memcpy(d + a.dest_pitch, d, size_t(a.w) * 2);
  }
}

void blit_16_1x(const BlitArgs& a) {
  for (int32_t r = 0; r < a.h; ++r) {
    const uint8_t* s = a.src + r * a.src_pitch;
    uint8_t* d = a.dest + r * a.dest_pitch;
    for (int32_t k = 0; k < a.w; ++k) store16(d + 2 * k, a.colours[s[k]]);
  }
}

void blit_16_2x_interlace(const BlitArgs& a) {
  for (int32_t r = 0; r < a.h; ++r) {
    const uint8_t* s = a.src + r * a.src_pitch;
    uint8_t* d = a.dest + 2 * r * a.dest_pitch;
    for (int32_t k = 0; k < a.w; ++k) {
      const uint16_t c = a.colours[s[k]];
      store16(d + 4 * k, c);
      store16(d + 4 * k + 2, c);
    }
  }
}

void blit_16_2x(const BlitArgs& a) {
  blit_16_2x_interlace(a);
  for (int32_t r = 0; r < a.h; ++r) {
    uint8_t* d = a.dest + 2 * r * a.dest_pitch;
    std::memcpy(d + a.dest_pitch, d, size_t(a.w) * 4);
  }
}

// Smoothing: each source pixel S becomes a 2x2 block from the table T, with L the pixel left of S and
// A the pixel above it (S itself at the rectangle's left and top edges):
//   T(L, A)  T(S, A)
//   T(S, L)  S (8-bit) or T(S, S) (16-bit)
void blit_8_2x_smooth(const BlitArgs& a) {
  const uint8_t* t = static_cast<const uint8_t*>(a.smooth);
  for (int32_t r = 0; r < a.h; ++r) {
    const uint8_t* s = a.src + r * a.src_pitch;
    const uint8_t* above = r ? s - a.src_pitch : s;
    uint8_t* d0 = a.dest + 2 * r * a.dest_pitch;
    uint8_t* d1 = d0 + a.dest_pitch;
    for (int32_t k = 0; k < a.w; ++k) {
      const uint32_t S = s[k], L = k ? s[k - 1] : S, A = above[k];
      d0[2 * k] = t[L * 256 + A];
      d0[2 * k + 1] = t[S * 256 + A];
      d1[2 * k] = t[S * 256 + L];
      d1[2 * k + 1] = uint8_t(S);
    }
  }
}

void blit_16_2x_smooth(const BlitArgs& a) {
  const uint16_t* t = static_cast<const uint16_t*>(a.smooth);
  for (int32_t r = 0; r < a.h; ++r) {
    const uint8_t* s = a.src + r * a.src_pitch;
    const uint8_t* above = r ? s - a.src_pitch : s;
    uint8_t* d0 = a.dest + 2 * r * a.dest_pitch;
    uint8_t* d1 = d0 + a.dest_pitch;
    for (int32_t k = 0; k < a.w; ++k) {
      const uint32_t S = s[k], L = k ? s[k - 1] : S, A = above[k];
      store16(d0 + 4 * k, t[L * 256 + A]);
      store16(d0 + 4 * k + 2, t[S * 256 + A]);
      store16(d1 + 4 * k, t[S * 256 + L]);
      store16(d1 + 4 * k + 2, t[S * 256 + S]);
    }
  }
}

BlitKernel blit_plain_kernel(uint32_t kernel) { return kernel < 10 ? KERNELS[0][kernel] : nullptr; }

// ---- The blitter ----

VexilBlitter* VexilBlitterCreate(uint32_t mode) {
  if (!valid_depth(mode)) return nullptr;
  const bool wide = is_16bit(mode);
  const bool smooth = (mode & VEXIL_BLIT_2X_SMOOTH) != 0;
  size_t size = wide ? 768 : HEADER_SIZE;
  if (smooth) size += SMOOTH_TABLE_SIZE;
  if (wide || smooth) size += 772;
  uint8_t* block = static_cast<uint8_t*>(plat_heap_alloc(size));
  if (!block) return nullptr;
  // Zero everything, not just the header: until the first palette the tables then hold black.
  std::memset(block, 0, size);
  VexilBlitter* b = reinterpret_cast<VexilBlitter*>(block);
  b->mode = mode;
  uint8_t* next = block + HEADER_SIZE;
  if (wide) {
    b->colour_table = reinterpret_cast<uint16_t*>(next);
    next += COLOUR_TABLE_SIZE;
  }
  if (wide || smooth) {
    b->palette = next;
    next += PALETTE_SIZE;
  }
  if (smooth) b->smooth_table = next;
  b->kernel = kernel_of(mode);
  b->first_palette = 1;
  return b;
}

int VexilBlitterSetMode(VexilBlitter* blitter, uint32_t mode) {
  if (!blitter || !valid_depth(mode)) return 0;
  const uint32_t kernel = kernel_of(mode);
  if (kernel >= 6 && !blitter->colour_table) return 0;
  if (is_smooth_kernel(kernel) && !blitter->smooth_table) return 0;
  blitter->mode = mode;
  blitter->kernel = kernel;
  rebuild_tables(blitter);
  return 1;
}

int VexilBlitterSetPalette(VexilBlitter* blitter, const void* palette, uint32_t layout) {
  if (!blitter || !palette) return 0;
  if (!blitter->palette) return 1;
  uint32_t size = layout & 4 ? 4 : 3;
  const uint32_t start = (layout & 4) && (layout & 8) ? 1 : 0;
  uint32_t off_r = start + (layout & 2 ? 2 : 0);
  uint32_t off_g = start + 1;
  uint32_t off_b = start + (layout & 2 ? 0 : 2);
  if (layout & 1) {
    size *= 2;
    off_r *= 2;
    off_g *= 2;
    off_b *= 2;
  }
  const uint8_t* in = static_cast<const uint8_t*>(palette);
  uint8_t rgb[PALETTE_SIZE];
  for (uint32_t i = 0; i < 256; ++i) {
    rgb[i * 3] = in[i * size + off_r];
    rgb[i * 3 + 1] = in[i * size + off_g];
    rgb[i * 3 + 2] = in[i * size + off_b];
  }
  if (!blitter->first_palette && std::memcmp(rgb, blitter->palette, PALETTE_SIZE) == 0) return 1;
  ++blitter->palette_count;
  std::memcpy(blitter->palette, rgb, PALETTE_SIZE);
  rebuild_tables(blitter);
  blitter->first_palette = 0;
  return 1;
}

int VexilBlitterCopy(VexilBlitter* blitter, void* dest, int32_t dest_pitch, int32_t dest_x,
                     int32_t dest_y, const void* src, int32_t src_pitch, int32_t src_x, int32_t src_y,
                     int32_t w, int32_t h) {
  if (!blitter || !dest || !src) return 0;
  if (w < 0 || h < 0 || dest_x < 0 || dest_y < 0 || src_x < 0 || src_y < 0) return 0;
  if (w == 0 || h == 0) return 1;
  const uint32_t kernel = blitter->kernel;
  const int64_t scale = kernel == 0 || kernel == 6 ? 1 : 2;
  const int64_t bytes = kernel >= 6 ? 2 : 1;
  // Every offset the kernel forms must be representable; a real buffer's always is.
  const int64_t limit = int64_t(PTRDIFF_MAX) < INT64_MAX / 4 ? int64_t(PTRDIFF_MAX) : INT64_MAX / 4;
  const int64_t dest_right = (int64_t(dest_x) + w) * scale * bytes;
  const int64_t dest_rows = (int64_t(dest_y) + h) * scale;
  const int64_t dest_span = dest_rows * (dest_pitch < 0 ? -int64_t(dest_pitch) : dest_pitch);
  const int64_t src_right = int64_t(src_x) + w;
  const int64_t src_span =
      (int64_t(src_y) + h) * (src_pitch < 0 ? -int64_t(src_pitch) : src_pitch);
  if (dest_right > limit || dest_span > limit || src_right > limit || src_span > limit) return 0;
  // dest and src point into rows of |pitch| bytes, so the rectangle must end within one.
  if ((dest_pitch < 0 ? -int64_t(dest_pitch) : dest_pitch) < dest_right) return 0;
  if ((src_pitch < 0 ? -int64_t(src_pitch) : src_pitch) < src_right) return 0;
  const BlitKernel fn = KERNELS[mmx_in_use() ? 1 : 0][kernel < 10 ? kernel : 4];
  if (!fn) return 0;
  if (kernel >= 6 && !blitter->colour_table) return 0;
  if (is_smooth_kernel(kernel) && !blitter->smooth_table) return 0;
  BlitArgs a;
  a.dest = static_cast<uint8_t*>(dest) + ptrdiff_t(dest_y * scale * dest_pitch) +
           ptrdiff_t(dest_x * scale * bytes);
  a.dest_pitch = dest_pitch;
  a.src = static_cast<const uint8_t*>(src) + ptrdiff_t(int64_t(src_y) * src_pitch) + src_x;
  a.src_pitch = src_pitch;
  a.w = w;
  a.h = h;
  a.colours = blitter->colour_table;
  a.smooth = blitter->smooth_table;
  fn(a);
  return 1;
}

const char* VexilBlitterModeName(const VexilBlitter* blitter, char* buffer, size_t size) {
  if (!buffer || size == 0) return nullptr;
  buffer[0] = 0;
  if (!blitter || blitter->kernel >= 10 || !KERNEL_NAMES[blitter->kernel]) return nullptr;
  const bool mmx = has_mmx_version(blitter->kernel) && mmx_in_use();
  std::snprintf(buffer, size, "%s%s", KERNEL_NAMES[blitter->kernel], mmx ? " using MMX" : "");
  return buffer;
}

void VexilBlitterFree(VexilBlitter* blitter) { plat_heap_free(blitter); }

int VexilUseMMX(int request) {
  if (request == 0) {
    g_mmx_detect.fetch_or(MMX_DISABLED);
  } else if (request == 1) {
    g_mmx_detect.fetch_and(~MMX_DISABLED);
  }
  mmx_evaluate();
  return g_mmx_state.load() == 2 ? 1 : 0;
}

void blitter_set_sound_service(void (*service)()) { g_sound_service = service; }
