// A window through SDL's video for the native player: the movie's 8-bit frame memory is copied by the
// pixel-copy blitter (display/blitter.h) into an 8-bit canvas at 1x or 2x, and only the canvas's changed
// rectangles are converted to the window's pixels and sent to the display.
//
// Every function runs on the thread that initialised SDL's video (the player's thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VexilBlitter;

// VexilSdlScreenOpen flags.
constexpr uint32_t VEXIL_SDL_SCALE2 = 1;      // every pixel shown as 2 x 2
constexpr uint32_t VEXIL_SDL_SMOOTH = 2;      // with VEXIL_SDL_SCALE2: in-between pixels smoothed
constexpr uint32_t VEXIL_SDL_INTERLACE = 4;   // with VEXIL_SDL_SCALE2: every second row black
constexpr uint32_t VEXIL_SDL_FULLSCREEN = 8;  // the whole desktop, the picture centred on black
// Window position meaning "centred on the desktop".
constexpr int32_t VEXIL_SDL_CENTRED = -1;

struct VexilSdlRect {
  int32_t x, y, w, h;
};

// One open screen. Callers read the fields; only the functions below change them.
struct VexilSdlScreen {
  int32_t width, height;          // frame memory size in pixels
  int32_t pitch;                  // bytes per frame memory row (width rounded up to a multiple of 8)
  uint8_t* frame_memory;          // pitch x height bytes, top row first; starts at index 0
  int32_t out_width, out_height;  // the picture in the window: the frame memory size times the scale
  uint32_t flags;                 // VEXIL_SDL_* as opened
  uint32_t blit_mode;             // the blitter's mode word (8-bit destination)
  VexilBlitter* blitter;
  uint32_t screen_colours;        // colours of the window's pixel format (2^bits, exponent capped at 24)
  int32_t origin_x, origin_y;     // where the picture's top-left corner lies in the window
  void* window;                   // SDL_Window*
  void* canvas;                   // SDL_Surface*: 8-bit, out_width x out_height, the movie's palette
  uint32_t redraw_pending;        // 1: the next present sends the whole window
  std::vector<VexilSdlRect> pending;  // canvas rectangles changed since the last present
};

// Opens a window showing a width x height picture at (x, y) on the desktop (VEXIL_SDL_CENTRED for
// either: centred), titled title. SDL's video must be initialised. Returns null on failure (sizes not
// positive or too large, no window, no memory); VexilSdlScreenError then says why.
VexilSdlScreen* VexilSdlScreenOpen(int32_t width, int32_t height, uint32_t flags, int32_t x, int32_t y,
                                   const char* title);
const char* VexilSdlScreenError();

// Closes the window and frees everything the screen owns, the record included. Null is allowed.
void VexilSdlScreenClose(VexilSdlScreen* screen);

// Sets the picture's 256 colours (red, green, blue each) for every pixel, shown at the next present.
void VexilSdlScreenSetPalette(VexilSdlScreen* screen, const uint8_t* rgb);

// Copies the w x h rectangle at (x, y) of the frame memory into the canvas through the blitter and
// marks it for the next present. The rectangle is clipped to the frame memory.
void VexilSdlScreenCopy(VexilSdlScreen* screen, int32_t x, int32_t y, int32_t w, int32_t h);

// Sends the changed rectangles (or, after a palette change, an exposure or a resize, the whole window)
// to the display. Returns false when SDL has no surface for the window.
bool VexilSdlScreenPresent(VexilSdlScreen* screen);

// Clears the frame memory to index 0, copies it whole and presents it.
void VexilSdlScreenClear(VexilSdlScreen* screen);

// The next present sends the whole window (after an exposure).
void VexilSdlScreenExpose(VexilSdlScreen* screen);

void VexilSdlScreenSetTitle(VexilSdlScreen* screen, const char* title);

// The screen for the summary: SDL's video driver and the blitter mode ("SDL x11 window, blitter 8-bit
// 2x Smoothing").
std::string VexilSdlScreenDescription(const VexilSdlScreen* screen);
