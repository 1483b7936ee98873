// Test helpers for player processes: pumping this thread's messages and finding a player's window.
#pragma once

#include <windows.h>

#include <string>

namespace wine_test {

// Runs messages of this thread (a host window of a test may live here) for up to ms milliseconds.
inline void pump_for(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (GetTickCount() - start < ms);
}

struct WindowSearch {
  DWORD pid;
  HWND found;
};

// EnumWindows callback: the first visible player window ("ZLTDW..." class) of process s->pid.
inline BOOL CALLBACK find_player_window(HWND w, LPARAM l) {
  auto* s = reinterpret_cast<WindowSearch*>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (pid == s->pid && std::string(cls).rfind("ZLTDW", 0) == 0 && IsWindowVisible(w)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace wine_test
