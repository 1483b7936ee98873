// The hidden idle window of the QuickTime input and the message pump of its reading calls.
#include <windows.h>

#include "media/quicktime/qt_idle.h"

namespace {

const char kClass[] = "ZLTQTIDLE";
HWND g_window = nullptr;

}  // namespace

bool qt_idle_create() {
  if (g_window) return true;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  // A class left registered by an earlier start is used again.
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  g_window = CreateWindowExA(0, kClass, kClass, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                             32, 32, 32, 32, nullptr, nullptr, instance, nullptr);
  return g_window != nullptr;
}

void qt_idle_destroy() {
  if (g_window) DestroyWindow(g_window);
  g_window = nullptr;
}

void qt_pump_messages() {
  MSG msg;
  // A quit message stays queued for the caller's own loop.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
    DispatchMessageA(&msg);
  }
}
