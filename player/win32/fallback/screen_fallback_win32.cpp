// Stop-gap screens for VexilPly while the display folder has no screen implementation: every request
// gets a standard DIB screen (frame memory drawn with StretchDIBits and an RGB colour table), enough to
// see the pictures. The build uses this file only when display/ provides no VexilScreenOpen.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "display/screen.h"

namespace {

// Laid out as a BITMAPINFO with a full 256-entry colour table, so draw can pass it where a
// BITMAPINFO is expected.
struct Dib {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

void fill_dib(const VexilScreen* s, Dib* dib) {
  std::memset(dib, 0, sizeof *dib);
  dib->header.biSize = sizeof dib->header;
  // The DIB width is the pitch, not the visible width, so each DIB row lines up with one
  // frame-memory row; draw clips to the visible width.
  dib->header.biWidth = s->pitch;
  dib->header.biHeight = -s->height;  // top row first
  dib->header.biPlanes = 1;
  dib->header.biBitCount = 8;
  dib->header.biCompression = BI_RGB;
  dib->header.biClrUsed = 256;
  // palette_table holds four bytes per entry in blue, green, red, pad order, as
  // VexilScreenSetPalette writes it.
  for (int i = 0; i < 256; ++i) {
    dib->colours[i].rgbBlue = s->palette_table[4 * i + 0];
    dib->colours[i].rgbGreen = s->palette_table[4 * i + 1];
    dib->colours[i].rgbRed = s->palette_table[4 * i + 2];
  }
}

}  // namespace

VexilScreen* VexilScreenOpen(void* window, uint32_t type_and_flags, int32_t width, int32_t height,
                             int32_t out_width, int32_t out_height) {
  uint32_t type = type_and_flags & VEXIL_SCREEN_TYPE_MASK;
  // Every accepted request becomes a DIB screen, whether automatic or DIBSection was asked for;
  // other types, and sizes outside 1..16384, are refused with null.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  if (type != VEXIL_SCREEN_AUTO && type != VEXIL_SCREEN_DIB && type != VEXIL_SCREEN_DIBSECTION) return nullptr;
  if (out_width < 0 || out_height < 0) return nullptr;
  auto* s = static_cast<VexilScreen*>(std::calloc(1, sizeof(VexilScreen)));
  if (!s) return nullptr;
  s->type = VEXIL_SCREEN_DIB;
  s->rect_mode = 1;
  s->width = width;
  s->height = height;
  // Rows are rounded up to a multiple of 8 bytes: width 201 gives pitch 208.
  s->pitch = (width + 7) & ~7;
  s->out_width = out_width ? out_width : width;
  s->out_height = out_height ? out_height : height;
  s->stretched = s->out_width != width || s->out_height != height;
  HDC dc = GetDC(nullptr);
  int bits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  // Colours follow the desktop's bits per pixel, capped at 24: 8 bits gives 256 and 32 bits gives
  // 16777216, and palette_colours is then at most 256.
  s->screen_colours = 1u << (bits > 24 ? 24 : bits);
  s->palette_colours = s->screen_colours < 256 ? static_cast<int32_t>(s->screen_colours) : 256;
  s->first_usable = 0;
  s->end_usable = s->palette_colours;
  s->usable_colours = s->end_usable;
  s->palette_layout = VEXIL_PALETTE_LAYOUT_BGRX;
  s->blit_mode = VEXIL_SCREEN_NO_BLIT;
  s->window = window;
  s->batch_capacity = 16;
  s->frame_memory = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(s->pitch) * height, 1));
  // Room for batch_capacity rectangles of six values each: dest x, dest y, x, y, w, h.
  s->batch = static_cast<int32_t*>(std::calloc(static_cast<size_t>(s->batch_capacity) * 6, sizeof(int32_t)));
  if (!s->frame_memory || !s->batch) {
    VexilScreenClose(s);
    return nullptr;
  }
  s->batch_cursor = s->batch;
  return s;
}

void VexilScreenClose(VexilScreen* s) {
  if (!s) return;
  std::free(s->frame_memory);
  std::free(s->batch);
  std::free(s);
}

namespace {
// Clips the source rectangle to the screen, then scales its position and size by output over
// source size in 64 bits: width 320, output 640, x 10 and w 100 draw at dest_x + 20 with width
// 200.
void draw(VexilScreen* s, HDC dc, const Dib& dib, int dest_x, int dest_y, int x, int y, int w, int h) {
  if (x < 0) { w += x; x = 0; }
  if (y < 0) { h += y; y = 0; }
  if (x + w > s->width) w = s->width - x;
  if (y + h > s->height) h = s->height - y;
  if (w <= 0 || h <= 0) return;
  int64_t ow = s->out_width, oh = s->out_height;
  SetStretchBltMode(dc, COLORONCOLOR);
  // With a top-down DIB the source rectangle's y is counted from the bottom of the bitmap.
  StretchDIBits(dc, dest_x + static_cast<int>(x * ow / s->width), dest_y + static_cast<int>(y * oh / s->height),
                static_cast<int>(w * ow / s->width), static_cast<int>(h * oh / s->height), x,
                s->height - y - h, w, h, s->frame_memory, reinterpret_cast<const BITMAPINFO*>(&dib),
                DIB_RGB_COLORS, SRCCOPY);
}
}  // namespace

int32_t VexilScreenBlit(VexilScreen* s, void* dc_arg, int32_t dest_x, int32_t dest_y, int32_t x, int32_t y,
                        int32_t w, int32_t h) {
  if (!s) return 0;
  // While collecting, rectangles are stored with the last caller's DC and nothing is drawn; once
  // 16 are held, later calls draw at once.
  if (s->batch_mode == VEXIL_BATCH_COLLECT && s->batch_count < s->batch_capacity) {
    int32_t* r = s->batch + 6 * s->batch_count++;
    r[0] = dest_x; r[1] = dest_y; r[2] = x; r[3] = y; r[4] = w; r[5] = h;
    s->batch_cursor = r + 6;
    s->batch_dc = dc_arg;
    return 0;
  }
  s->has_drawn = 1;
  HDC dc = static_cast<HDC>(dc_arg);
  bool own = !dc;
  // A null DC means drawing through the window's own DC, which is released again before returning.
  if (own) dc = GetDC(static_cast<HWND>(s->window));
  if (!dc) return 0;
  Dib dib;
  fill_dib(s, &dib);
  int32_t result = 0;
  // A pending redraw draws the whole frame instead of the requested rectangle or batch, ends any
  // batch mode and reports VEXIL_SCREEN_REDRAWN.
  if (s->redraw_pending) {
    s->redraw_pending = 0;
    s->batch_mode = VEXIL_BATCH_DIRECT;
    draw(s, dc, dib, dest_x, dest_y, 0, 0, s->width, s->height);
    result = VEXIL_SCREEN_REDRAWN;
  } else if (s->batch_mode == VEXIL_BATCH_REPLAY) {
    // Replay ignores the call's rectangle and draws each stored one.
    for (int32_t i = 0; i < s->batch_count; ++i) {
      const int32_t* r = s->batch + 6 * i;
      draw(s, dc, dib, r[0], r[1], r[2], r[3], r[4], r[5]);
    }
  } else {
    draw(s, dc, dib, dest_x, dest_y, x, y, w, h);
  }
  if (own) ReleaseDC(static_cast<HWND>(s->window), dc);
  return result;
}

void VexilScreenBeginBatch(VexilScreen* s) {
  if (!s) return;
  s->batch_mode = VEXIL_BATCH_COLLECT;
  s->batch_count = 0;
  s->batch_cursor = s->batch;
}

// Replays the stored rectangles through VexilScreenBlit with the DC of the last collected call,
// then always returns to direct mode with an empty batch.
int32_t VexilScreenEndBatch(VexilScreen* s) {
  if (!s) return 0;
  int32_t result = 0;
  if (s->batch_count > 0) {
    s->batch_mode = VEXIL_BATCH_REPLAY;
    result = VexilScreenBlit(s, s->batch_dc, 0, 0, 0, 0, 0, 0);
  }
  s->batch_mode = VEXIL_BATCH_DIRECT;
  s->batch_count = 0;
  s->batch_cursor = s->batch;
  return result;
}

// Reads 256 entries: bit 4 gives 4-byte entries (bit 8 then skips a leading byte), else 3-byte;
// bit 1 doubles every distance; bit 2 means blue comes first. Layout 0 reads red, green and blue
// at 3i.
void VexilScreenSetPalette(VexilScreen* s, const void* palette, uint32_t layout) {
  if (!s || !palette) return;
  s->has_drawn = 1;
  const uint8_t* p = static_cast<const uint8_t*>(palette);
  size_t step = (layout & 4) ? 4 : 3, pad = ((layout & 4) && (layout & 8)) ? 1 : 0;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = p + i * step * ((layout & 1) ? 2 : 1) + pad * ((layout & 1) ? 2 : 1);
    size_t unit = (layout & 1) ? 2 : 1;
    uint8_t first = e[0], second = e[unit], third = e[2 * unit];
    uint8_t red = (layout & 2) ? third : first, blue = (layout & 2) ? first : third;
    s->palette_table[4 * i + 0] = blue;
    s->palette_table[4 * i + 1] = second;
    s->palette_table[4 * i + 2] = red;
    s->palette_table[4 * i + 3] = 0;
  }
  // Above 256 colours the next blit redraws the whole frame, so pixels already on screen take the
  // new colours.
  if (s->screen_colours > 256) s->redraw_pending = 1;
}

void VexilScreenMakePalette(VexilScreen*) {}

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

const char* VexilScreenName(const VexilScreen* s) { return s ? VexilScreenTypeName(s->type, s->uses_wing) : ""; }

// Only mode 0, which leaves the display unchanged, reports success.
int32_t VexilSetDisplayMode(int32_t mode) { return mode == 0 ? 1 : 0; }
