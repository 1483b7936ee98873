// Direct writes into the DirectDraw primary surface for DIB-section screens: loading DDRAW.DLL at run
// time, the surface and its pixel format, the software-cursor probe, the work area and the writes
// themselves through the pixel-copy blitter.
#include <ddraw.h>

#include <cstring>

#include "display/blitter.h"
#include "display/screen_rules.h"
#include "display/screen_win32.h"
#include "platform/win32/com_ref.h"

namespace {

// Signature of DirectDrawCreate, called through the address that screen_ddraw_loadable stored,
// because DDRAW.DLL is loaded at run time instead of being linked.
typedef HRESULT(WINAPI* DirectDrawCreateFn)(GUID*, IDirectDraw**, IUnknown*);

// Locks the whole surface, waiting; a lost surface is restored and locked again until Restore fails.
HRESULT lock_surface(IDirectDrawSurface* surface, DDSURFACEDESC* desc) {
  for (;;) {
    // Each pass clears the description and sets dwSize again, as Lock requires. Only
    // DDERR_SURFACELOST loops. Any other result, success included, returns at once. If Restore
    // fails, the caller gets the surface-lost error.
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    HRESULT hr = surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
    if (hr != DDERR_SURFACELOST) return hr;
    if (FAILED(surface->Restore())) return hr;
  }
}

const char kProbeClass[] = "MouseTypeWind";

LRESULT CALLBACK probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Validates paint requests without drawing and reports the background as erased, so the probe
  // window leaves the display's pixels as they were.
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(w, msg, wp, lp);
}

// Whether direct writes under the cursor would be undone by a cursor drawn in software (which saves
// and restores the pixels under it). See the steps in the comments.
uint32_t probe_cursor(IDirectDrawSurface* surface, HCURSOR cursor) {
  ScreenSystem& sys = screen_system();
  if (!GetSystemMetrics(SM_MOUSEPRESENT)) return 0;
  DDSURFACEDESC desc;
  // This lock only reads the surface's address, pitch, depth and size. The cached answer is reused
  // while the cursor, surface address and pitch match the last probe.
  if (FAILED(lock_surface(surface, &desc))) return 0;
  void* address = desc.lpSurface;
  LONG pitch = desc.lPitch;
  uint32_t bits = desc.ddpfPixelFormat.dwRGBBitCount;
  DWORD width = desc.dwWidth, height = desc.dwHeight;
  surface->Unlock(nullptr);
  if (sys.probe_known && sys.probe_cursor == cursor && sys.probe_surface == address && sys.probe_pitch == pitch)
    return sys.probe_result;

  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.style = 0x200;  // CS_NOCLOSE
  wc.lpfnWndProc = probe_proc;
  wc.hInstance = instance;
  wc.hCursor = cursor;
  wc.lpszClassName = kProbeClass;
  bool registered = RegisterClassA(&wc) != 0;
  POINT at;
  GetCursorPos(&at);
  // A topmost 32x32 window centred on the cursor, whose class cursor is the one being probed, so
  // that cursor is the one shown at that point.
  HWND probe = CreateWindowExA(WS_EX_TOPMOST, kProbeClass, "", WS_POPUP | WS_VISIBLE, at.x - 16, at.y - 16, 32,
                               32, nullptr, nullptr, instance, nullptr);
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  HCURSOR previous = SetCursor(cursor);

  // shown_change counts the net ShowCursor calls made here, so they can be undone at the end. Each
  // loop hides until the display count goes negative. The decrement after the loop counts the call
  // that ended it. For example, from count 0 the first call returns -1, the loop body never runs,
  // and shown_change becomes -1.
  int shown_change = 0;
  while (ShowCursor(FALSE) >= 0) --shown_change;
  --shown_change;
  uint32_t result = 0;
  {
    WindowDC dc(nullptr);
    // Read while the cursor is hidden, so this is the display's own colour at the hot spot.
    COLORREF before = GetPixel(dc.get(), at.x, at.y);
    while (ShowCursor(TRUE) < 0) ++shown_change;
    ++shown_change;
    SetCursor(cursor);
    bool inside = at.x >= 0 && at.y >= 0 && static_cast<DWORD>(at.x) < width && static_cast<DWORD>(at.y) < height;
    // With the cursor visible, one byte at the hot spot is written straight into the surface. It
    // becomes 0xFF if the pixel was black and 0 otherwise. The cursor is then hidden again and the
    // pixel is read back. If the pixel shows the old colour, hiding the cursor restored saved
    // pixels over the write, which means a software cursor (result 1). Otherwise the write
    // survived, and SetPixel puts the old colour back.
    if (inside && bits >= 8 && SUCCEEDED(lock_surface(surface, &desc))) {
      uint8_t* p = static_cast<uint8_t*>(desc.lpSurface) + static_cast<intptr_t>(at.y) * desc.lPitch +
                   static_cast<intptr_t>(at.x) * (bits / 8);
      *p = before == 0 ? 0xFF : 0;
      surface->Unlock(nullptr);
      while (ShowCursor(FALSE) >= 0) --shown_change;
      --shown_change;
      COLORREF after = GetPixel(dc.get(), at.x, at.y);
      if (after == before)
        result = 1;
      else
        SetPixel(dc.get(), at.x, at.y, before);
    }
  }
  if (probe) DestroyWindow(probe);
  if (registered) UnregisterClassA(kProbeClass, instance);
  // Returns the cursor display count to its starting value: negative shown_change is undone by
  // showing, positive by hiding.
  for (; shown_change < 0; ++shown_change) ShowCursor(TRUE);
  for (; shown_change > 0; --shown_change) ShowCursor(FALSE);
  SetCursor(previous);
  // The answer is cached in the shared ScreenSystem for later opens.
  sys.probe_known = true;
  sys.probe_cursor = cursor;
  sys.probe_surface = address;
  sys.probe_pitch = pitch;
  sys.probe_result = result;
  return result;
}

// The screen area direct writes may touch: the work area, or the whole display when the window or
// one of its parents covers the display.
VexilScreenRect work_area(HWND window) {
  // area starts as the whole display, and that rectangle is also what remains if SPI_GETWORKAREA
  // fails. A window or ancestor at least as large as the display gets the full display.
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  LONG display_w = area.right, display_h = area.bottom;
  for (HWND w = window; w; w = GetParent(w)) {
    RECT r;
    if (GetWindowRect(w, &r) && r.right - r.left >= display_w && r.bottom - r.top >= display_h)
      return {0, 0, display_w, display_h};
  }
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return {area.left, area.top, area.right, area.bottom};
}

}  // namespace

bool screen_ddraw_loadable() {
  ScreenSystem& sys = screen_system();
  // DDRAW.DLL is tried once only; later calls report the first outcome. The error mode suppresses
  // system error boxes while the library is missing.
  if (!sys.ddraw_tried) {
    sys.ddraw_tried = true;
    UINT old_mode = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    sys.ddraw = LoadLibraryA("DDRAW.DLL");
    SetErrorMode(old_mode);
    if (sys.ddraw) sys.direct_draw_create = reinterpret_cast<void*>(GetProcAddress(sys.ddraw, "DirectDrawCreate"));
  }
  return sys.direct_draw_create != nullptr;
}

void screen_ddraw_open(VexilScreen* s, uint32_t flags) {
  auto create = reinterpret_cast<DirectDrawCreateFn>(screen_system().direct_draw_create);
  // Each early return leaves the screen without direct writes, with its fields untouched, and
  // ComRef releases whatever was created. The screen takes the DirectDraw objects only at the end,
  // after the blitter exists.
  if (!create) return;
  HWND window = static_cast<HWND>(s->window);
  ComRef<IDirectDraw> dd;
  if (FAILED(create(nullptr, dd.put(), nullptr)) || !dd.get()) return;
  if (FAILED(dd->SetCooperativeLevel(window, DDSCL_NORMAL))) return;
  DDCAPS_DX3 hardware, emulation;  // the 316-byte capability records
  std::memset(&hardware, 0, sizeof hardware);
  std::memset(&emulation, 0, sizeof emulation);
  hardware.dwSize = emulation.dwSize = sizeof(DDCAPS_DX3);
  if (FAILED(dd->GetCaps(reinterpret_cast<DDCAPS*>(&hardware), reinterpret_cast<DDCAPS*>(&emulation)))) return;
  // Bank-switched display memory is refused.
  if (hardware.dwCaps & DDCAPS_BANKSWITCHED) return;
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  ComRef<IDirectDrawSurface> surface;
  if (FAILED(dd->CreateSurface(&desc, surface.put(), nullptr)) || !surface.get()) return;

  DDPIXELFORMAT format;
  std::memset(&format, 0, sizeof format);
  format.dwSize = sizeof format;
  if (FAILED(surface->GetPixelFormat(&format)) || !(format.dwFlags & DDPF_RGB)) return;
  // screen_blit_mode accepts only 8-bit and 16-bit 565 or 555 formats. Any other format gives
  // VEXIL_SCREEN_NO_BLIT.
  uint32_t mode = screen_blit_mode(s->stretched != 0, flags, format.dwRGBBitCount, format.dwRBitMask,
                                   format.dwGBitMask, format.dwBBitMask);
  if (mode == VEXIL_SCREEN_NO_BLIT) return;
  // Trial lock: a surface that cannot be locked at all is refused. Other failures are tolerated,
  // because screen_ddraw_write locks again through lock_surface.
  HRESULT hr = surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  if (hr == DDERR_CANTLOCKSURFACE) return;
  if (SUCCEEDED(hr)) surface->Unlock(nullptr);

  // The window class's cursor is probed, with the standard arrow used when the class has none.
  HCURSOR cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(window, GCLP_HCURSOR));
  if (!cursor) cursor = LoadCursor(nullptr, IDC_ARROW);
  uint32_t software = probe_cursor(surface.get(), cursor);
  VexilBlitter* blitter = VexilBlitterCreate(mode);
  if (!blitter) return;
  s->software_cursor = software;
  s->blit_mode = mode;
  s->blitter = blitter;
  s->directdraw = dd.release();
  s->primary_surface = surface.release();
}

void screen_ddraw_close(VexilScreen* s) {
  // The surface is released before the DirectDraw object that made it. Both are nulled, so a
  // second call does nothing.
  if (s->primary_surface) static_cast<IDirectDrawSurface*>(s->primary_surface)->Release();
  if (s->directdraw) static_cast<IDirectDraw*>(s->directdraw)->Release();
  s->primary_surface = nullptr;
  s->directdraw = nullptr;
}

ScreenDirectCall screen_ddraw_prepare(VexilScreen* s, HDC dc, const int32_t* rects, int32_t count) {
  ScreenDirectCall call = {};
  HWND window = static_cast<HWND>(s->window);
  call.origin = {0, 0};
  // origin is the client area's top left in screen coordinates. Destination offsets are added to
  // it.
  ClientToScreen(window, &call.origin);
  if (!IsWindowVisible(window)) {
    call.drew_nothing = true;
    return call;
  }
  HWND foreground = GetForegroundWindow();
  // Direct writes are used only while the window is the foreground window or a child of it.
  // Switching back to GDI sets redraw, so the whole screen is drawn again through GDI.
  if (foreground != window && !IsChild(foreground, window)) {
    call.use_gdi = true;
    if (s->direct_active) {
      s->direct_active = 0;
      call.redraw = true;
    }
    return call;
  }
  // The work area is computed once per screen and cached.
  if (!s->work_area_known) {
    s->work_area = work_area(window);
    s->work_area_known = 1;
  }
  if (!s->direct_active) {
    s->direct_active = 1;
    call.redraw = true;
    // On entering direct mode in interlace, the output area is first blacked out, so the rows the
    // blitter skips are black. GdiFlush makes GDI finish before pixels are written directly.
    if (s->blit_mode & VEXIL_BLIT_2X_INTERLACE) {
      int32_t dest_x = count > 0 ? rects[0] : 0, dest_y = count > 0 ? rects[1] : 0;
      PatBlt(dc, dest_x, dest_y, s->out_width, s->out_height, BLACKNESS);
      GdiFlush();
    }
  }
  return call;
}

bool screen_ddraw_write(VexilScreen* s, const ScreenDirectCall& call, const int32_t* rects, int32_t count,
                        int* hidden_cursor) {
  auto* surface = static_cast<IDirectDrawSurface*>(s->primary_surface);
  const bool doubled = s->stretched != 0;
  const int scale = doubled ? 2 : 1;
  // Two bytes per pixel when the mode has a 16-bit depth bit, one otherwise.
  const int bytes = (s->blit_mode & VEXIL_BLIT_DEPTH_MASK) ? 2 : 1;

  if (s->software_cursor) {
    POINT at;
    GetCursorPos(&at);
    // The cursor box runs from the cursor position to its system size. Output rectangles are
    // origin + dest + frame position × scale. For example, origin (100,50), dest (0,0) and a
    // doubled 30x40 rectangle at (10,20) gives (120,90)-(180,170). The cursor is hidden once if
    // any rectangle touches the box, and the hide calls are counted in *hidden_cursor.
    VexilScreenRect box = {at.x, at.y, at.x + GetSystemMetrics(SM_CXCURSOR), at.y + GetSystemMetrics(SM_CYCURSOR)};
    for (int32_t i = 0; i < count; ++i) {
      const int32_t* r = rects + 6 * i;
      int32_t left = call.origin.x + r[0] + r[2] * scale, top = call.origin.y + r[1] + r[3] * scale;
      VexilScreenRect out = {left, top, left + r[4] * scale, top + r[5] * scale};
      if (screen_rects_overlap(out, box)) {
        while (ShowCursor(FALSE) >= 0) ++*hidden_cursor;
        ++*hidden_cursor;
        break;
      }
    }
  }

  DDSURFACEDESC desc;
  bool locked = false;
  VexilScreenRect area = s->work_area;
  // rects are batch records of six values. The surface is locked on the first rectangle that
  // survives frame clipping, and it is unlocked once after all rectangles. If locking fails, false
  // is returned with nothing written.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t* r = rects + 6 * i;
    int32_t x = r[2], y = r[3], w = r[4], h = r[5];
    if (w == 0 || h == 0 || !screen_clip_to_frame(s, &x, &y, &w, &h)) continue;
    int32_t ox = call.origin.x + r[0], oy = call.origin.y + r[1];
    if (!locked) {
      if (FAILED(lock_surface(surface, &desc))) return false;
      locked = true;
      // Never beyond the surface itself, whatever the work area says.
      if (area.left < 0) area.left = 0;
      if (area.top < 0) area.top = 0;
      if (area.right > static_cast<int32_t>(desc.dwWidth)) area.right = static_cast<int32_t>(desc.dwWidth);
      if (area.bottom > static_cast<int32_t>(desc.dwHeight)) area.bottom = static_cast<int32_t>(desc.dwHeight);
    }
    if (!screen_clip_to_area(area, ox, oy, doubled, &x, &y, &w, &h)) continue;
    // Destination address: surface row oy + y × scale, column ox + x × scale, times bytes per
    // pixel. The blitter reads the same (x, y) rectangle from frame memory.
    uint8_t* dest = static_cast<uint8_t*>(desc.lpSurface) +
                    static_cast<intptr_t>(oy + y * scale) * desc.lPitch +
                    static_cast<intptr_t>(ox + x * scale) * bytes;
    VexilBlitterCopy(s->blitter, dest, desc.lPitch, 0, 0, s->frame_memory, s->pitch, x, y, w, h);
    s->direct_written = 1;
  }
  if (locked) surface->Unlock(nullptr);
  return true;
}
