// Internal to the Windows screens: process-wide display state, the run-time entry points and the
// small owners of Windows objects shared by screen_win32.cpp, screen_ddraw_win32.cpp and the
// DISPDIB types.
#pragma once

#include <windows.h>

#include <cstdint>

#include "display/screen.h"

// Header plus colour table as StretchDIBits and DISPDIB take it: 40 + 1024 bytes.
struct ScreenBitmapInfo {
  BITMAPINFOHEADER header;
  union {
    RGBQUAD colours[256];
    WORD indices[256];  // DIB_PAL_COLORS: 16-bit indices 0..255
  };
};
static_assert(sizeof(ScreenBitmapInfo) == 1064, "DISPDIB wants 1064 bytes");

typedef HBITMAP(WINAPI* CreateDIBSectionFn)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
typedef UINT(WINAPI* SetDIBColorTableFn)(HDC, UINT, UINT, const RGBQUAD*);
typedef HDC(WINAPI* WinGCreateDCFn)();
typedef HBITMAP(WINAPI* WinGCreateBitmapFn)(HDC, const BITMAPINFO*, void**);
typedef BOOL(WINAPI* WinGBitBltFn)(HDC, int, int, int, int, HDC, int, int);
typedef BOOL(WINAPI* WinGStretchBltFn)(HDC, int, int, int, int, HDC, int, int, int, int);
typedef BOOL(WINAPI* WinGRecommendDIBFormatFn)(BITMAPINFO*);
typedef UINT(WINAPI* WinGSetDIBColorTableFn)(HDC, UINT, UINT, const RGBQUAD*);
typedef LONG(WINAPI* ChangeDisplaySettingsAFn)(DEVMODEA*, DWORD);

// Process-wide display state; player thread only.
struct ScreenSystem {
  bool measured;
  uint32_t screen_colours;
  int32_t palette_colours;
  int32_t static_colours;  // NUMCOLORS / 2 on 256-colour displays, else 0
  ScreenBitmapInfo info;   // the shared header; its table holds the indices 0..255 between uses
  uint8_t* vga_memory;

  bool gdi_looked_up;
  CreateDIBSectionFn create_dib_section;
  SetDIBColorTableFn set_dib_color_table;

  bool wing_tried;
  HMODULE wing;
  WinGCreateDCFn wing_create_dc;
  WinGCreateBitmapFn wing_create_bitmap;
  WinGBitBltFn wing_bitblt;
  WinGStretchBltFn wing_stretchblt;
  WinGRecommendDIBFormatFn wing_recommend;
  WinGSetDIBColorTableFn wing_set_color_table;

  bool ddraw_tried;
  HMODULE ddraw;
  void* direct_draw_create;  // DirectDrawCreate

  bool dispdib_tried;
  bool dispdib;

  bool display_settings_looked_up;
  ChangeDisplaySettingsAFn change_display_settings;

  // The last cursor probe.
  bool probe_known;
  HCURSOR probe_cursor;
  void* probe_surface;
  LONG probe_pitch;
  uint32_t probe_result;

  // For tests: pretend DIB sections and WinG do not exist.
  bool hide_dib_sections;
};
ScreenSystem& screen_system();

// For tests: forgets the measured display (the next open measures again) and the cursor probe.
// hide_dib_sections makes the system look like one without DIB sections and WinG.
void screen_reset_system(bool hide_dib_sections);

// Sets the shared header to a width x height 8-bit picture (negative height: top-down).
void screen_set_header(int32_t width, int32_t height);

// DISPDIB full-screen types (screen_dispdib_win32.cpp).
// Whether DISPDIB.DLL loads and registers its window class (tried once).
bool screen_dispdib_available();
// Creates and shows the full-screen window and sets its format; false fails the open.
bool screen_dispdib_start(VexilScreen* s);
// Sends the frame memory to the DISPDIB window; returns VEXIL_SCREEN_REDRAWN.
int32_t screen_dispdib_draw(VexilScreen* s);
// Sends palette_table with a set-format request.
void screen_dispdib_palette(VexilScreen* s);
// Hides the window, closes DISPDIB and puts the window procedures back.
void screen_dispdib_close(VexilScreen* s);

// DirectDraw (screen_ddraw_win32.cpp).
// Prepares direct writes for an open type 5 screen (loading DDRAW.DLL once); on any failure the
// screen is left without DirectDraw.
void screen_ddraw_open(VexilScreen* s, uint32_t flags);
void screen_ddraw_close(VexilScreen* s);
bool screen_ddraw_loadable();
// Decides, at the start of a blit of count records (dest_x, dest_y, x, y, w, h), whether it goes
// straight into the primary surface: not while another program is in the foreground. Switching either
// way makes the call redraw the whole screen.
struct ScreenDirectCall {
  bool use_gdi;       // this call draws through GDI
  bool redraw;        // this call redraws the whole screen
  bool drew_nothing;  // the window is hidden: nothing is drawn
  POINT origin;       // the window's client origin on the screen
};
ScreenDirectCall screen_ddraw_prepare(VexilScreen* s, HDC dc, const int32_t* rects, int32_t count);
// Writes the rectangles after screen_ddraw_prepare, hiding a software cursor they touch (*hidden_cursor
// counts the ShowCursor(FALSE) calls for the caller to undo). False when a lock failure sends the call
// to GDI; nothing was written then.
bool screen_ddraw_write(VexilScreen* s, const ScreenDirectCall& call, const int32_t* rects, int32_t count,
                        int* hidden_cursor);

// A DC from GetDC, released on scope exit.
class WindowDC {
 public:
  explicit WindowDC(HWND w) : window_(w), dc_(GetDC(w)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A palette selected into a DC, put back on scope exit.
class SelectedPalette {
 public:
  SelectedPalette() = default;
  SelectedPalette(HDC dc, HPALETTE p, BOOL background) { select(dc, p, background); }
  ~SelectedPalette() { restore(); }
  SelectedPalette(const SelectedPalette&) = delete;
  SelectedPalette& operator=(const SelectedPalette&) = delete;
  void select(HDC dc, HPALETTE p, BOOL background) {
    restore();
    dc_ = dc;
    old_ = SelectPalette(dc, p, background);
  }
  void restore() {
    if (dc_ && old_) SelectPalette(dc_, old_, TRUE);
    dc_ = nullptr;
    old_ = nullptr;
  }

 private:
  HDC dc_ = nullptr;
  HPALETTE old_ = nullptr;
};

// A GDI object deleted on scope exit unless released.
template <typename T>
class GdiObject {
 public:
  explicit GdiObject(T h = nullptr) : h_(h) {}
  ~GdiObject() {
    if (h_) DeleteObject(h_);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  T get() const { return h_; }
  T release() {
    T h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  T h_;
};

