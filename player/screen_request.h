// The screen a player asks the screen code for: the five screen types and the blitter flags.
#pragma once

#include <cstdint>

// Screen types a player may request; VEXIL_SCREEN_AUTO lets the screen code choose.
enum VexilScreenType : int32_t {
  VEXIL_SCREEN_AUTO = 0,
  VEXIL_SCREEN_320X240 = 1,
  VEXIL_SCREEN_320X200_DIRECT = 2,  // 320x200 drawn straight into the display memory
  VEXIL_SCREEN_320X200 = 3,         // 320x200 through a back buffer (double buffered)
  VEXIL_SCREEN_DIB = 4,
  VEXIL_SCREEN_DIBSECTION = 5,
};

// Screen flags, combined with a screen type.
constexpr uint32_t VEXIL_SCREEN_NO_DIRECTDRAW = 0x1;
constexpr uint32_t VEXIL_SCREEN_SMOOTH = 0x2;     // 2x smoothing blitter
constexpr uint32_t VEXIL_SCREEN_INTERLACE = 0x4;  // 2x interlaced blitter
