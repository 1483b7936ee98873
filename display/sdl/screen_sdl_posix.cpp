// The SDL window screen: frame memory, the blitter into an 8-bit canvas, and the canvas's changed
// rectangles converted into the window surface and sent to the display.
#include "display/sdl/screen_sdl.h"

#include <SDL.h>

#include <cstring>
#include <new>

#include "display/blitter.h"

namespace {

// The largest picture side a window is opened for.
constexpr int32_t kMaxSide = 16384;

std::string g_error;

SDL_Window* window_of(const VexilSdlScreen* s) { return static_cast<SDL_Window*>(s->window); }
SDL_Surface* canvas_of(const VexilSdlScreen* s) { return static_cast<SDL_Surface*>(s->canvas); }
int32_t scale_of(const VexilSdlScreen* s) { return (s->flags & VEXIL_SDL_SCALE2) ? 2 : 1; }

uint32_t blit_mode_for(uint32_t flags) {
  if (!(flags & VEXIL_SDL_SCALE2)) return VEXIL_BLIT_1X;
  if (flags & VEXIL_SDL_SMOOTH) return VEXIL_BLIT_2X_SMOOTH;
  if (flags & VEXIL_SDL_INTERLACE) return VEXIL_BLIT_2X_INTERLACE;
  return VEXIL_BLIT_2X;
}

VexilSdlScreen* fail(VexilSdlScreen* s, const char* why) {
  g_error = why;
  VexilSdlScreenClose(s);
  return nullptr;
}

// The rows the interlaced blitter leaves untouched stay black in the window, whatever colour index 0 has.
void blank_interlace_rows(const VexilSdlScreen* s, SDL_Surface* win, const SDL_Rect& r) {
  const int32_t bpp = win->format->BytesPerPixel;
  for (int32_t y = r.y + (r.y & 1 ? 0 : 1); y < r.y + r.h; y += 2) {
    const int32_t wy = y + s->origin_y;
    int32_t x0 = r.x + s->origin_x, x1 = r.x + r.w + s->origin_x;
    if (wy < 0 || wy >= win->h) continue;
    if (x0 < 0) x0 = 0;
    if (x1 > win->w) x1 = win->w;
    if (x1 <= x0) continue;
    std::memset(static_cast<uint8_t*>(win->pixels) + static_cast<size_t>(wy) * win->pitch + x0 * bpp, 0,
                static_cast<size_t>(x1 - x0) * bpp);
  }
}

// Converts the canvas rectangle r into the window surface.
void convert(const VexilSdlScreen* s, SDL_Surface* win, const SDL_Rect& r) {
  SDL_Rect src = r;
  SDL_Rect dst = {r.x + s->origin_x, r.y + s->origin_y, r.w, r.h};
  SDL_BlitSurface(canvas_of(s), &src, win, &dst);
  if (s->flags & VEXIL_SDL_INTERLACE) {
    const bool lock = SDL_MUSTLOCK(win);
    if (!lock || SDL_LockSurface(win) == 0) {
      blank_interlace_rows(s, win, r);
      if (lock) SDL_UnlockSurface(win);
    }
  }
}

}  // namespace

VexilSdlScreen* VexilSdlScreenOpen(int32_t width, int32_t height, uint32_t flags, int32_t x, int32_t y,
                                   const char* title) {
  if (!(flags & VEXIL_SDL_SCALE2)) flags &= ~(VEXIL_SDL_SMOOTH | VEXIL_SDL_INTERLACE);
  const int32_t scale = (flags & VEXIL_SDL_SCALE2) ? 2 : 1;
  if (width <= 0 || height <= 0 || width > kMaxSide / scale || height > kMaxSide / scale) {
    g_error = "the picture is too large for a window";
    return nullptr;
  }
  VexilSdlScreen* s = new (std::nothrow) VexilSdlScreen();
  if (!s) {
    g_error = "out of memory";
    return nullptr;
  }
  s->width = width;
  s->height = height;
  s->pitch = (width + 7) & ~7;
  s->out_width = width * scale;
  s->out_height = height * scale;
  s->flags = flags;
  s->blit_mode = blit_mode_for(flags);
  s->redraw_pending = 1;
  s->frame_memory = new (std::nothrow) uint8_t[static_cast<size_t>(s->pitch) * height]();
  s->blitter = VexilBlitterCreate(s->blit_mode);
  if (!s->frame_memory || !s->blitter) return fail(s, "out of memory");

  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, s->out_width, s->out_height, 8, SDL_PIXELFORMAT_INDEX8);
  if (!canvas) return fail(s, SDL_GetError());
  s->canvas = canvas;
  SDL_FillRect(canvas, nullptr, 0);
  // SDL starts a palette white; the picture starts black until the movie gives its colours.
  SDL_Color black[256];
  for (SDL_Color& c : black) c = {0, 0, 0, 255};
  SDL_SetPaletteColors(canvas->format->palette, black, 0, 256);

  int wx = x == VEXIL_SDL_CENTRED ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : x;
  int wy = y == VEXIL_SDL_CENTRED ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : y;
  int ww = s->out_width, wh = s->out_height;
  Uint32 window_flags = SDL_WINDOW_SHOWN;
  SDL_Rect desktop;
  if ((flags & VEXIL_SDL_FULLSCREEN) && SDL_GetDisplayBounds(0, &desktop) == 0) {
    // Without a window manager nobody makes the window full screen: it is made as large as the
    // desktop and without a frame from the start.
    window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    wx = desktop.x, wy = desktop.y, ww = desktop.w, wh = desktop.h;
  }
  // The system's own window surface, not a texture drawn by a renderer: only the changed rectangles
  // travel to the display, and no window is recreated for a renderer. SDL_FRAMEBUFFER_ACCELERATION in
  // the environment still decides otherwise.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow(title ? title : "", wx, wy, ww, wh, window_flags);
  if (!window) return fail(s, SDL_GetError());
  s->window = window;
  SDL_Surface* win = SDL_GetWindowSurface(window);
  if (!win) return fail(s, SDL_GetError());
  const int bits = SDL_BITSPERPIXEL(win->format->format);
  s->screen_colours = 1u << (bits > 24 ? 24 : bits);
  return s;
}

const char* VexilSdlScreenError() { return g_error.c_str(); }

void VexilSdlScreenClose(VexilSdlScreen* s) {
  if (!s) return;
  if (s->window) SDL_DestroyWindow(window_of(s));
  if (s->canvas) SDL_FreeSurface(canvas_of(s));
  VexilBlitterFree(s->blitter);
  delete[] s->frame_memory;
  delete s;
}

void VexilSdlScreenSetPalette(VexilSdlScreen* s, const uint8_t* rgb) {
  if (!s || !rgb) return;
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
  SDL_SetPaletteColors(canvas_of(s)->format->palette, colours, 0, 256);
  // The smoothing table is built from the palette; the smoothed in-between pixels change with it.
  if (s->flags & VEXIL_SDL_SMOOTH) {
    VexilBlitterSetPalette(s->blitter, rgb, 0);
    VexilSdlScreenCopy(s, 0, 0, s->width, s->height);
  }
  s->redraw_pending = 1;
}

void VexilSdlScreenCopy(VexilSdlScreen* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!s) return;
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  if (w > s->width - x) w = s->width - x;
  if (h > s->height - y) h = s->height - y;
  if (w <= 0 || h <= 0) return;
  SDL_Surface* canvas = canvas_of(s);
  VexilBlitterCopy(s->blitter, canvas->pixels, canvas->pitch, x, y, s->frame_memory, s->pitch, x, y, w, h);
  const int32_t k = scale_of(s);
  s->pending.push_back({x * k, y * k, w * k, h * k});
}

bool VexilSdlScreenPresent(VexilSdlScreen* s) {
  if (!s) return false;
  SDL_Window* window = window_of(s);
  SDL_Surface* win = SDL_GetWindowSurface(window);
  if (!win) return false;
  // A full-screen desktop or a resized window holds the picture in its middle.
  const int32_t ox = (win->w - s->out_width) / 2, oy = (win->h - s->out_height) / 2;
  if (ox != s->origin_x || oy != s->origin_y) {
    s->origin_x = ox;
    s->origin_y = oy;
    s->redraw_pending = 1;
  }
  if (s->redraw_pending) {
    SDL_FillRect(win, nullptr, SDL_MapRGB(win->format, 0, 0, 0));
    convert(s, win, SDL_Rect{0, 0, s->out_width, s->out_height});
    s->pending.clear();
    s->redraw_pending = 0;
    return SDL_UpdateWindowSurface(window) == 0;
  }
  if (s->pending.empty()) return true;
  std::vector<SDL_Rect> shown;
  shown.reserve(s->pending.size());
  for (const VexilSdlRect& p : s->pending) {
    const SDL_Rect r = {p.x, p.y, p.w, p.h};
    convert(s, win, r);
    SDL_Rect on_window = {r.x + ox, r.y + oy, r.w, r.h};
    if (SDL_IntersectRect(&on_window, &win->clip_rect, &on_window)) shown.push_back(on_window);
  }
  s->pending.clear();
  if (shown.empty()) return true;
  return SDL_UpdateWindowSurfaceRects(window, shown.data(), static_cast<int>(shown.size())) == 0;
}

void VexilSdlScreenClear(VexilSdlScreen* s) {
  if (!s) return;
  std::memset(s->frame_memory, 0, static_cast<size_t>(s->pitch) * s->height);
  VexilSdlScreenCopy(s, 0, 0, s->width, s->height);
  VexilSdlScreenPresent(s);
}

void VexilSdlScreenExpose(VexilSdlScreen* s) {
  if (s) s->redraw_pending = 1;
}

void VexilSdlScreenSetTitle(VexilSdlScreen* s, const char* title) {
  if (s && title) SDL_SetWindowTitle(window_of(s), title);
}

std::string VexilSdlScreenDescription(const VexilSdlScreen* s) {
  if (!s) return std::string();
  char mode[VEXIL_BLIT_NAME_SIZE] = {};
  VexilBlitterModeName(s->blitter, mode, sizeof mode);
  const char* driver = SDL_GetCurrentVideoDriver();
  return std::string("SDL ") + (driver ? driver : "") + " window, blitter " + mode;
}
