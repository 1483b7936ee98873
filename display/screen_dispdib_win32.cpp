// The DISPDIB full-screen types (320x240, 320x200, 320x200 straight into VGA memory): loading the
// driver, its full-screen window, the requests sent to it and the window procedures that follow its
// activation. Only 16/32-bit systems offer these types (screen_dispdib_offered); systems without
// DISPDIB.DLL simply do not.
#include <cstring>

#include "display/screen_rules.h"
#include "display/screen_win32.h"

namespace {

constexpr DWORD kSetFormat240 = 0x8AD50400;         // begin, no flip/lock/image/wait/palette, mode 320x240
constexpr DWORD kSetFormat200 = 0x8AD10400;         // the same, mode 320x200
constexpr DWORD kSetFormatPalette240 = 0x8AC50400;  // as kSetFormat240 with the palette
constexpr DWORD kSetFormatPalette200 = 0x8AC10400;
constexpr DWORD kDraw = 0x0A500401;                 // draw: no flip, no task lock, no wait, no palette
constexpr UINT kClose = 0x402;
constexpr UINT kActivationNotice = 23160;  // tells the player window about the full-screen activation
constexpr int kVgaBytes = 64000;

// The screen whose DISPDIB window is up (one at a time).
VexilScreen* g_active = nullptr;

void send(VexilScreen* s, DWORD request, DWORD bytes, const void* data) {
  COPYDATASTRUCT cd = {request, bytes, const_cast<void*>(data)};
  SendMessageA(static_cast<HWND>(s->dispdib_window), WM_COPYDATA, reinterpret_cast<WPARAM>(s->window),
               reinterpret_cast<LPARAM>(&cd));
}

void send_draw(VexilScreen* s) {
  send(s, kDraw, static_cast<DWORD>(s->width) * static_cast<DWORD>(s->height), s->frame_memory);
}

LRESULT CALLBACK player_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  VexilScreen* s = g_active;
  if (!s) return DefWindowProcA(w, msg, wp, lp);
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_RESTORE) {
    SetFocus(w);
    return 0;
  }
  return CallWindowProcA(reinterpret_cast<WNDPROC>(s->saved_window_proc), w, msg, wp, lp);
}

LRESULT CALLBACK dispdib_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  VexilScreen* s = g_active;
  if (!s) return DefWindowProcA(w, msg, wp, lp);
  auto saved = reinterpret_cast<WNDPROC>(s->saved_dispdib_proc);
  if (msg != WM_ACTIVATE) return CallWindowProcA(saved, w, msg, wp, lp);
  SendMessageA(static_cast<HWND>(s->window), kActivationNotice, wp, lp);
  if (LOWORD(wp) != WA_INACTIVE) {
    s->activated = 1;
    LRESULT r = CallWindowProcA(saved, w, msg, wp, lp);
    if (s->type == VEXIL_SCREEN_320X200_DIRECT)
      std::memcpy(s->frame_memory, s->back_buffer, kVgaBytes);
    else
      send_draw(s);
    return r;
  }
  s->activated = 0;
  if (s->type == VEXIL_SCREEN_320X200_DIRECT) std::memcpy(s->back_buffer, s->frame_memory, kVgaBytes);
  return CallWindowProcA(saved, w, msg, wp, lp);
}

}  // namespace

bool screen_dispdib_available() {
  ScreenSystem& sys = screen_system();
  if (!sys.dispdib_tried) {
    sys.dispdib_tried = true;
    // DISPDIB.DLL is a 16-bit library: never load it on a system of another kind (see
    // screen_dispdib_offered).
    if (!screen_dispdib_offered(GetVersion())) return false;
    // LoadModule wants a parameter block: environment, command line, show command.
    struct {
      WORD environment;
      LPSTR command_line;
      LPVOID show;
      DWORD reserved;
    } block = {};
    static char empty_command[2] = {0, 0};
    WORD show[2] = {2, SW_HIDE};
    block.command_line = empty_command;
    block.show = show;
    UINT old_mode = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    DWORD loaded = LoadModule("DISPDIB.DLL", &block);
    SetErrorMode(old_mode);
    WNDCLASSA wc;
    sys.dispdib = loaded > 31 && GetClassInfoA(nullptr, "DisplayDibWindow", &wc);
  }
  return sys.dispdib;
}

bool screen_dispdib_start(VexilScreen* s) {
  if (g_active) return false;  // one full-screen window at a time
  HWND owner = static_cast<HWND>(s->window);
  HWND w = CreateWindowExA(0, "DisplayDibWindow", nullptr, WS_POPUP, 0, 0, 32, 32, owner, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  if (!w) return false;
  s->dispdib_window = w;
  g_active = s;
  if (owner)
    s->saved_window_proc =
        reinterpret_cast<void*>(SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(player_proc)));
  s->saved_dispdib_proc =
      reinterpret_cast<void*>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dispdib_proc)));
  screen_set_header(s->pitch, s->height);
  send(s, s->type == VEXIL_SCREEN_320X240 ? kSetFormat240 : kSetFormat200, sizeof(ScreenBitmapInfo),
       &screen_system().info);
  if (owner) ShowWindow(owner, SW_MINIMIZE);
  SetWindowPos(w, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), SWP_SHOWWINDOW);
  return true;
}

int32_t screen_dispdib_draw(VexilScreen* s) {
  if (!s->dispdib_window) return VEXIL_SCREEN_REDRAWN;
  screen_set_header(s->pitch, s->height);
  send_draw(s);
  return VEXIL_SCREEN_REDRAWN;
}

void screen_dispdib_palette(VexilScreen* s) {
  if (!s->dispdib_window) return;
  ScreenBitmapInfo& info = screen_system().info;
  std::memcpy(info.colours, s->palette_table, sizeof info.colours);
  send(s, s->type == VEXIL_SCREEN_320X240 ? kSetFormatPalette240 : kSetFormatPalette200, sizeof info, &info);
  for (int i = 0; i < 256; ++i) info.indices[i] = static_cast<WORD>(i);
  std::memset(reinterpret_cast<uint8_t*>(info.colours) + 512, 0, 512);
}

void screen_dispdib_close(VexilScreen* s) {
  HWND w = static_cast<HWND>(s->dispdib_window);
  if (!w) return;
  ShowWindow(w, SW_HIDE);
  SendMessageA(w, kClose, 0, 0);
  if (s->saved_dispdib_proc) SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->saved_dispdib_proc));
  if (s->window && s->saved_window_proc)
    SetWindowLongPtrA(static_cast<HWND>(s->window), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->saved_window_proc));
  DestroyWindow(w);
  s->dispdib_window = nullptr;
  if (g_active == s) g_active = nullptr;
}
