// The screens a decoded movie is drawn into and shown from: frame memory, palette and the Windows
// objects that put the pixels on the display (full-screen DISPDIB modes, standard DIBs, DIB sections or
// WinG bitmaps, direct writes into the DirectDraw primary surface).
//
// Windows handles appear here as void* so that portable code may include this header; pass HWND, HDC
// and friends as they are. Every function runs on the player's thread.
#pragma once

#include <cstdint>

struct VexilBlitter;

// Screen types. VEXIL_SCREEN_AUTO is a request only: it tries VEXIL_SCREEN_DIBSECTION, then
// VEXIL_SCREEN_DIB. An open screen's type is 1..5.
enum VexilScreenType : int32_t {
  VEXIL_SCREEN_AUTO = 0,
  VEXIL_SCREEN_320X240 = 1,         // DISPDIB full screen, 320x240 mode
  VEXIL_SCREEN_320X200 = 2,         // DISPDIB full screen, 320x200 mode
  VEXIL_SCREEN_320X200_DIRECT = 3,  // DISPDIB 320x200 mode, decoded straight into the VGA memory
  VEXIL_SCREEN_DIB = 4,             // frame memory drawn with StretchDIBits
  VEXIL_SCREEN_DIBSECTION = 5,      // DIB section or WinG bitmap; direct DirectDraw writes when possible
};

// Open flags, combined (OR) with the requested type in VexilScreenOpen's second argument.
constexpr uint32_t VEXIL_SCREEN_TYPE_MASK = 0x7F;
constexpr uint32_t VEXIL_SCREEN_NO_DIRECTDRAW = 0x80;  // never write into the primary surface
constexpr uint32_t VEXIL_SCREEN_SMOOTH = 0x100;        // 2x direct writes smooth in-between pixels
constexpr uint32_t VEXIL_SCREEN_INTERLACE = 0x200;     // 2x direct writes leave every second row black

// VexilScreenBlit's result when it redrew the whole screen instead of the rectangle asked for.
constexpr int32_t VEXIL_SCREEN_REDRAWN = 256;

// blit_mode of a screen without direct writes.
constexpr uint32_t VEXIL_SCREEN_NO_BLIT = 0xFFFFFFFFu;

// batch_mode values.
constexpr int32_t VEXIL_BATCH_DIRECT = 0;   // each VexilScreenBlit draws its rectangle
constexpr int32_t VEXIL_BATCH_REPLAY = 1;   // VexilScreenBlit draws the collected rectangles
constexpr int32_t VEXIL_BATCH_COLLECT = 2;  // VexilScreenBlit appends its rectangle (drawn at once when full)

// palette_table's layout code (four bytes per entry, blue first).
constexpr uint32_t VEXIL_PALETTE_LAYOUT_BGRX = 6;
// Layout of the palettes the player passes: three bytes per entry, red first.
constexpr uint32_t VEXIL_PALETTE_LAYOUT_RGB = 0;

// A rectangle in screen pixels; right and bottom are exclusive.
struct VexilScreenRect {
  int32_t left, top, right, bottom;
};

// One open screen. Callers may read every field and set batch_mode (see the batch functions below);
// everything else belongs to the Vexil functions. Sizes in pixels unless said otherwise.
struct VexilScreen {
  uint32_t bottom_up;        // 1: frame memory rows are stored bottom-up
  int32_t rect_mode;         // VexilNextChangedRect mode: 0 several rectangles, 1 one bounding, 2 none
  int32_t type;              // VEXIL_SCREEN_320X240 .. VEXIL_SCREEN_DIBSECTION
  uint32_t full_screen;      // 1 for the DISPDIB types (1, 2, 3)
  int32_t width, height;     // size of the frame memory
  int32_t pitch;             // bytes per frame memory row: width rounded up to a multiple of 8
  uint32_t stretched;        // 1: the output size differs from width/height
  int32_t out_width, out_height;  // output (stretch) size
  uint32_t screen_colours;   // colours of the display, 2^(planes x bits per pixel), exponent capped at 24
  int32_t palette_colours;   // min(256, screen_colours)
  int32_t usable_colours;    // end_usable - first_usable
  int32_t first_usable, end_usable;  // palette range the movie may use; outside it: static colours
  uint8_t palette_table[256 * 4];    // blue, green, red, 0 per entry
  uint32_t palette_layout;   // layout code of palette_table: VEXIL_PALETTE_LAYOUT_BGRX
  uint32_t redraw_pending;   // 1: the next blit redraws the whole screen
  uint32_t has_drawn;        // 1: a blit or palette change happened
  uint8_t* frame_memory;     // pitch x height bytes, top row first unless bottom_up (type 3: VGA memory)
  uint8_t* back_buffer;      // type 3: 64000-byte copy of the VGA memory while inactive
  void* bitmap;              // HBITMAP, type 5: the DIB section or WinG bitmap
  void* old_bitmap;          // HBITMAP, type 5: the bitmap it replaced in memory_dc
  void* palette_object;      // HPALETTE: the GDI palette (null until built)
  void* memory_dc;           // HDC, type 5: the DC holding bitmap
  uint32_t activated;        // DISPDIB types: the full-screen window is active
  void* window;              // HWND: the window the screen draws into
  void* saved_window_proc;   // WNDPROC of window, replaced for the DISPDIB types
  void* saved_dispdib_proc;  // WNDPROC of dispdib_window
  void* dispdib_window;      // HWND of the DISPDIB full-screen window
  void* directdraw;          // IDirectDraw*, type 5 with direct writes
  void* primary_surface;     // IDirectDrawSurface*, the same
  uint32_t blit_mode;        // VexilBlitter mode word, or VEXIL_SCREEN_NO_BLIT (all bits set)
  VexilBlitter* blitter;     // present when direct writes are used
  uint32_t software_cursor;  // 1: the cursor is drawn by software and must be hidden under direct writes
  uint32_t work_area_known;  // 1: work_area is valid
  uint32_t direct_active;    // 1: the last blits went straight to the primary surface
  VexilScreenRect work_area; // screen area direct writes may touch
  int32_t batch_mode;        // VEXIL_BATCH_DIRECT, _REPLAY or _COLLECT
  int32_t* batch;            // batch_capacity records of six values: dest_x, dest_y, x, y, w, h
  int32_t* batch_cursor;     // the next free record
  int32_t batch_capacity;    // max(16, (width / 64 x height / 4) / 2)
  int32_t batch_count;       // records collected
  void* batch_dc;            // HDC given with the collected rectangles (may be null)
  // Not read by callers: how the type 5 bitmap was made.
  uint32_t uses_wing;        // 1: WinG bitmap and DC instead of a DIB section
  uint32_t direct_written;   // 1: pixels were written straight into the primary surface at least once
};

// Opens a screen showing width x height frame pixels at out_width x out_height (0: the same) in window.
// type_and_flags is a VexilScreenType, optionally OR-ed with VEXIL_SCREEN_NO_DIRECTDRAW, _SMOOTH and
// _INTERLACE. A requested type 1..5 is tried once; VEXIL_SCREEN_AUTO tries 5, then 4. The frame memory
// starts black (index 0) and belongs to the screen. Returns null on failure (sizes not positive, type
// not available, out of memory, DC or bitmap creation failed); nothing is left allocated then.
VexilScreen* VexilScreenOpen(void* window, uint32_t type_and_flags, int32_t width, int32_t height,
                             int32_t out_width, int32_t out_height);

// Closes the screen and frees everything it owns, the record included. Null is allowed.
void VexilScreenClose(VexilScreen* screen);

// Draws the w x h rectangle at (x, y) of the frame memory to its output place in the window, offset by
// (dest_x, dest_y); dc may be null (the screen gets and releases the window's DC). Stretched screens
// scale position and size. The rectangle is clipped to the frame memory. In collect mode the rectangle
// is only recorded (drawn at once when the batch is full); in replay mode the recorded ones are drawn
// instead of the one given. Returns VEXIL_SCREEN_REDRAWN when it redrew the whole screen instead, else
// 0 (also for a null screen).
int32_t VexilScreenBlit(VexilScreen* screen, void* dc, int32_t dest_x, int32_t dest_y, int32_t x,
                        int32_t y, int32_t w, int32_t h);

// Starts collecting rectangles (batch_mode collect, the batch emptied).
void VexilScreenBeginBatch(VexilScreen* screen);
// Draws the collected rectangles in one pass (replay mode), then returns to direct mode with an empty
// batch. Returns VexilScreenBlit's result; 0 when nothing was collected.
int32_t VexilScreenEndBatch(VexilScreen* screen);

// Sets the movie's palette: 256 entries in the layout given (VEXIL_PALETTE_LAYOUT_RGB from the player;
// bit 2 four bytes per entry, bit 3 a leading pad byte, bit 1 blue first, bit 0 16-bit components).
// Entries outside [first_usable, end_usable) keep the system's static colours; a colour equal to a
// static colour gets its red changed by one. Screens with fewer than 256 palette colours ignore it.
void VexilScreenSetPalette(VexilScreen* screen, const void* palette, uint32_t layout);

// Rebuilds palette_object (and the type 5 bitmap's colour table) from palette_table.
void VexilScreenMakePalette(VexilScreen* screen);

// The screen's name text for the summary: "Full screen 320x240", "Full screen 320x200",
// "Full screen 320x200 direct", "Standard Windows DIBs", "WinG" or "DIBSection". Null gives "".
const char* VexilScreenName(const VexilScreen* screen);
// The name text of a screen type (type 5: "DIBSection", or "WinG" when wing is nonzero; 0: "Automatic";
// unknown types: "").
const char* VexilScreenTypeName(int32_t type, int32_t wing);

// Frees WING32.DLL and DDRAW.DLL where the screens loaded them, for the end of the program; no screen may
// be open. A later open loads them again.
void VexilScreenFreeLibraries();

// Changes the display mode: 0 restores the registry's mode, 1..4 set 640x400, 640x480, 800x600,
// 1024x768. Returns 1 on success, 0 on failure (other modes, or no display-mode changes on this system).
int32_t VexilSetDisplayMode(int32_t mode);
