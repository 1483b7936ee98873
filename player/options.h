// The player's options record: every setting the command line can change, with its default.
#pragma once

#include <cstdint>

#include "player/screen_request.h"
#include "runtime/vexil.h"

// Window style codes of /I (0 is the default look: caption and dialog frame).
enum PlayerWindowStyle : int32_t {
  PLAYER_STYLE_DEFAULT = 0,
  PLAYER_STYLE_THIN_BORDER = 1,
  PLAYER_STYLE_NO_CAPTION_THIN = 2,
  PLAYER_STYLE_NO_CAPTION = 3,
  PLAYER_STYLE_NOTHING = 4,
};

// Control mask bits of /U.
constexpr uint32_t PLAYER_NO_PAUSE = 1;
constexpr uint32_t PLAYER_NO_SKIP = 2;
constexpr uint32_t PLAYER_NO_QUIT = 4;

struct PlayerOptions {
  intptr_t host_window = 0;         // /#: the host window's handle value, 0 for none
  int32_t window_x = -1;            // /X: outer left edge on the screen; -1 centres the client area
  int32_t window_y = -1;            // /Y: the same vertically
  int32_t loop_count = 1;           // /L: passes over the list; -1 loops without end
  uint32_t open_flags = VEXIL_ALL_TRACKS;  // VexilOpen flags from /P /G /N /M /T /A /F
  int32_t extra_buffer = -1;        // /E: third argument of VexilOpen (-1: the runtime's default)
  uint32_t read_speed = 0;          // /M: simulated read speed in bytes per second, 0 for none
  int32_t frame_rate = -1;          // /F: >0 frames per second, <-1 minus 10-microsecond units per
                                    // frame, 0 as fast as possible, -1 the file's own rate
  uint32_t control_mask = 0;        // /U: PLAYER_NO_PAUSE | PLAYER_NO_SKIP | PLAYER_NO_QUIT
  VexilScreenType screen_type = VEXIL_SCREEN_AUTO;  // /V, /B, /O
  uint32_t screen_flags = 0;        // /V: VEXIL_SCREEN_NO_DIRECTDRAW, _SMOOTH, _INTERLACE
  bool double_buffer = false;       // /B
  bool keep_screen = false;         // /C: keep the screen (not cleared) between files
  int32_t window_style = PLAYER_STYLE_DEFAULT;  // /I: style code 0..4
  bool topmost = false;             // /I: add 100
  bool blank_cursor = false;        // /I: add 1000 (the transparent cursor 101)
  int32_t stretch_width = 0;        // /W: 0 none, -1 screen width, -k k times the video, >0 pixels
  int32_t stretch_height = 0;       // /H: the same for the height
  int32_t display_mode = 0;         // /D: 1 640x400, 2 640x480, 3 800x600, 4 1024x768, 0 unchanged
  uint8_t remap_mode = 0;           // /R: 1 system palette, 2 never remap, else remap when needed
  bool summary = false;             // /S
  bool sound_only = false;          // /O
  bool differences_only = false;    // /K
  bool frame_caption = false;       // /Q
  bool direct_sound = false;        // /Z: the DirectSound driver was selected and is usable
  bool ignore_focus = false;        // /J
  bool no_mmx = false;              // /@
};
