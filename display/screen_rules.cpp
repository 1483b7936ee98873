// The screen arithmetic that needs no window system: sizes, type fit, palette merging, blit modes,
// scaling, clipping and the rectangle batch.
#include "display/screen_rules.h"

#include <algorithm>
#include <cstring>

#include "display/blitter.h"

// Rounds up to a multiple of 8. For example, 321 becomes 328 and 320 stays 320.
int32_t screen_pitch(int32_t width) { return (width + 7) & ~7; }

int32_t screen_batch_capacity(int32_t width, int32_t height) {
  // For example, 320x240 gives (5 × 60) / 2 = 150. Small or non-positive frames get 16, and the
  // result is capped at 1 << 20.
  int64_t n = (static_cast<int64_t>(width / 64) * (height / 4)) / 2;
  return static_cast<int32_t>(std::max<int64_t>(16, std::min<int64_t>(n, 1 << 20)));
}

uint32_t screen_colour_count(int32_t planes, int32_t bits_per_pixel) {
  // planes × bits is clamped to 0..24. One plane of 8 bits gives 256, and 32 bits gives 1 << 24.
  int64_t bits = static_cast<int64_t>(planes) * bits_per_pixel;
  if (bits < 0) bits = 0;
  if (bits > 24) bits = 24;
  return 1u << bits;
}

bool screen_fullscreen_fits(int32_t type, int32_t width, int32_t height, bool stretched) {
  // A 320x200 frame fits both DISPDIB modes, 320x220 fits only the 240-line mode, and stretched
  // screens never fit.
  if (stretched || width <= 0 || height <= 0 || width > 320) return false;
  if (type == VEXIL_SCREEN_320X240) return height <= 240;
  if (type == VEXIL_SCREEN_320X200 || type == VEXIL_SCREEN_320X200_DIRECT) return height <= 200;
  return false;
}

bool screen_dispdib_offered(uint32_t version) { return (version & 0x80000000u) != 0; }

bool screen_quarter(int32_t width, int32_t height, int32_t out_width, int32_t out_height) {
  // True when either output side is not a whole number of quarter frame sides, that is, when 4 ×
  // out is not divisible by the frame side. For example, 320→400 gives 1600 % 320 = 0 (false), and
  // 320→410 gives 40 (true).
  return (4 * static_cast<int64_t>(out_width)) % width != 0 ||
         (4 * static_cast<int64_t>(out_height)) % height != 0;
}

bool screen_direct_possible(uint32_t screen_colours, int32_t width, int32_t height, int32_t out_width,
                            int32_t out_height, uint32_t flags) {
  // Direct writes need 256..65536 display colours and output at exactly 1x or 2x. The products are
  // 64-bit so doubling cannot overflow.
  if (flags & VEXIL_SCREEN_NO_DIRECTDRAW) return false;
  if (screen_colours < 256 || screen_colours > 65536) return false;
  bool same = out_width == width && out_height == height;
  bool twice = static_cast<int64_t>(out_width) == 2 * static_cast<int64_t>(width) &&
               static_cast<int64_t>(out_height) == 2 * static_cast<int64_t>(height);
  return same || twice;
}

uint32_t screen_blit_mode(bool stretched, uint32_t flags, uint32_t bits_per_pixel, uint32_t red_mask,
                          uint32_t green_mask, uint32_t blue_mask) {
  uint32_t mode = VEXIL_BLIT_1X;
  if (stretched) {
    // Smooth wins over interlace, and interlace wins over plain 2x. Any depth other than 8-bit or
    // the two exact 16-bit masks gives VEXIL_SCREEN_NO_BLIT, even at 1x.
    mode = (flags & VEXIL_SCREEN_SMOOTH)      ? VEXIL_BLIT_2X_SMOOTH
           : (flags & VEXIL_SCREEN_INTERLACE) ? VEXIL_BLIT_2X_INTERLACE
                                              : VEXIL_BLIT_2X;
  }
  if (bits_per_pixel == 8) return mode;
  if (bits_per_pixel == 16 && red_mask == 0xF800 && green_mask == 0x7E0 && blue_mask == 0x1F)
    return mode | VEXIL_BLIT_565;
  if (bits_per_pixel == 16 && red_mask == 0x7C00 && green_mask == 0x3E0 && blue_mask == 0x1F)
    return mode | VEXIL_BLIT_555;
  return VEXIL_SCREEN_NO_BLIT;
}

void screen_palette_entry(const void* palette, uint32_t layout, int i, uint8_t* red, uint8_t* green,
                          uint8_t* blue) {
  const uint8_t* p = static_cast<const uint8_t*>(palette);
  // Layout bit 2 gives four-byte entries, and bit 3 skips a leading pad byte only with bit 2. Bit
  // 0 doubles the strides and reads the first byte of each two-byte component. Bit 1 swaps the
  // first and third components. For example, layout 0 reads red, green, blue at 3i, and layout 6
  // reads blue first from 4i.
  int entry = (layout & 4) ? 4 : 3;
  int first = ((layout & 4) && (layout & 8)) ? 1 : 0;
  int scale = (layout & 1) ? 2 : 1;
  const uint8_t* e = p + static_cast<size_t>(i) * entry * scale;
  uint8_t c0 = e[first * scale], c1 = e[(first + 1) * scale], c2 = e[(first + 2) * scale];
  if (layout & 2) std::swap(c0, c2);
  *red = c0;
  *green = c1;
  *blue = c2;
}

void screen_merge_palette(VexilScreen* s, const void* palette, uint32_t layout,
                          ScreenPaletteEntry logical[256]) {
  // With first_usable 0, entries past end stay zero in logical. Otherwise the static colours
  // outside the range come from palette_table. end is clamped to at least first.
  std::memset(logical, 0, 256 * sizeof(ScreenPaletteEntry));
  int first = std::clamp(s->first_usable, 0, 256);
  int end = std::clamp(s->end_usable, first, 256);
  if (first != 0) {
    for (int i = 0; i < 256; ++i) {
      if (i >= first && i < end) continue;
      const uint8_t* t = s->palette_table + 4 * i;
      logical[i] = {t[2], t[1], t[0], 0};
    }
  }
  for (int i = first; i < end; ++i) {
    uint8_t r, g, b;
    screen_palette_entry(palette, layout, i, &r, &g, &b);
    // Each movie colour is compared only with static entries from end to 255. On the first match
    // red moves by one: down when its low two bits are 3 (255→254), up otherwise (128→129). The
    // nudged colour is not checked again.
    for (int j = end; j < 256; ++j) {
      const uint8_t* t = s->palette_table + 4 * j;
      if (t[2] == r && t[1] == g && t[0] == b) {
        r = ((r & 3) == 3) ? static_cast<uint8_t>(r - 1) : static_cast<uint8_t>(r + 1);
        break;
      }
    }
    uint8_t* t = s->palette_table + 4 * i;
    t[0] = b;
    t[1] = g;
    t[2] = r;
    t[3] = 0;
    logical[i] = {r, g, b, SCREEN_PC_NOCOLLAPSE};
  }
}

void screen_logical_palette(const VexilScreen* s, ScreenPaletteEntry logical[256]) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* t = s->palette_table + 4 * i;
    bool usable = i >= s->first_usable && i < s->end_usable;
    // Rebuilt from palette_table alone. Only the usable range is flagged no-collapse.
    logical[i] = {t[2], t[1], t[0], usable ? SCREEN_PC_NOCOLLAPSE : uint8_t{0}};
  }
}

ScreenOutRect screen_scale_rect(const VexilScreen* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  // v × out / size, in 64-bit unsigned arithmetic, truncated. For example, 320→400 maps x = 3 to
  // 1200 / 320 = 3.
  auto scale = [](int32_t v, int32_t out, int32_t size) {
    return static_cast<int32_t>(static_cast<uint64_t>(static_cast<uint32_t>(v)) *
                                static_cast<uint32_t>(out) / static_cast<uint32_t>(size));
  };
  return {scale(x, s->out_width, s->width), scale(y, s->out_height, s->height),
          scale(w, s->out_width, s->width), scale(h, s->out_height, s->height)};
}

bool screen_clip_to_area(const VexilScreenRect& area, int32_t origin_x, int32_t origin_y, bool doubled,
                         int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  const int64_t s = doubled ? 2 : 1;
  // Works in output pixels (origin + frame position × s), then converts each cut back to frame
  // pixels, rounding up, so a doubled pixel partly outside is dropped. For example, doubled,
  // origin_x -3, x 0, w 10 and area.left 0 give cut (3 + 1) / 2 = 2, so x becomes 2 and w becomes
  // 8. Returns false when nothing is left.
  int64_t left = origin_x + *x * s, top = origin_y + *y * s;
  int64_t right = left + *w * s, bottom = top + *h * s;
  if (left >= area.right || right <= area.left || bottom <= area.top || top >= area.bottom) return false;
  int64_t cx = *x, cy = *y, cw = *w, ch = *h;
  if (left < area.left) {
    int64_t cut = (area.left - left + s - 1) / s;
    cx += cut;
    cw -= cut;
  }
  if (top < area.top) {
    int64_t cut = (area.top - top + s - 1) / s;
    cy += cut;
    ch -= cut;
  }
  if (right > area.right) cw -= (right - area.right + s - 1) / s;
  if (bottom > area.bottom) ch -= (bottom - area.bottom + s - 1) / s;
  if (cw <= 0 || ch <= 0) return false;
  *x = static_cast<int32_t>(cx);
  *y = static_cast<int32_t>(cy);
  *w = static_cast<int32_t>(cw);
  *h = static_cast<int32_t>(ch);
  return true;
}

bool screen_clip_to_frame(const VexilScreen* s, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  // 64-bit sums keep x + w from overflowing. For example, x -5 and w 20 on any frame at least 15
  // wide gives x 0 and w 15.
  int64_t l = std::max<int64_t>(*x, 0), t = std::max<int64_t>(*y, 0);
  int64_t r = std::min<int64_t>(static_cast<int64_t>(*x) + *w, s->width);
  int64_t b = std::min<int64_t>(static_cast<int64_t>(*y) + *h, s->height);
  if (r <= l || b <= t) return false;
  *x = static_cast<int32_t>(l);
  *y = static_cast<int32_t>(t);
  *w = static_cast<int32_t>(r - l);
  *h = static_cast<int32_t>(b - t);
  return true;
}

bool screen_batch_append(VexilScreen* s, void* dc, int32_t dest_x, int32_t dest_y, int32_t x, int32_t y,
                         int32_t w, int32_t h) {
  // Only collect mode with free room records. A false result lets the caller draw at once.
  // batch_dc keeps the dc of the latest record.
  if (s->batch_mode != VEXIL_BATCH_COLLECT || !s->batch || s->batch_count >= s->batch_capacity)
    return false;
  int32_t* r = s->batch + 6 * s->batch_count;
  r[0] = dest_x;
  r[1] = dest_y;
  r[2] = x;
  r[3] = y;
  r[4] = w;
  r[5] = h;
  ++s->batch_count;
  s->batch_cursor = r + 6;
  s->batch_dc = dc;
  return true;
}

bool screen_rects_overlap(const VexilScreenRect& a, const VexilScreenRect& b) {
  // Half-open rectangles: ones that only share an edge do not overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

const char* VexilScreenTypeName(int32_t type, int32_t wing) {
  switch (type) {
    case VEXIL_SCREEN_AUTO: return "Automatic";
    case VEXIL_SCREEN_320X240: return "Full screen 320x240";
    case VEXIL_SCREEN_320X200: return "Full screen 320x200";
    case VEXIL_SCREEN_320X200_DIRECT: return "Full screen 320x200 direct";
    case VEXIL_SCREEN_DIB: return "Standard Windows DIBs";
    case VEXIL_SCREEN_DIBSECTION: return wing ? "WinG" : "DIBSection";
    default: return "";
  }
}

const char* VexilScreenName(const VexilScreen* screen) {
  if (!screen) return "";
  return VexilScreenTypeName(screen->type, static_cast<int32_t>(screen->uses_wing));
}
