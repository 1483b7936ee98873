// Test helper: a VexilPly process started by a test, its window, its message boxes and its caption's
// frame number. The destructor kills a player that still runs, so no test leaves one behind.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/winbox/msgbox_win32.h"
#include "wine/player_window.h"

namespace wine_test {

// A build path as Windows sees it: a Unix path maps to drive Z:, slashes become backslashes.
inline std::string windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

#ifdef VEXIL_PLAYER_EXE
// The player of this build.
inline std::string player_exe() { return windows_path(VEXIL_PLAYER_EXE); }
#endif

class PlayerProcess {
 public:
  // Starts exe with args (may be empty) in dir (empty: this process's folder).
  PlayerProcess(const std::string& exe, const std::string& args, const std::string& dir) {
    std::string command_line = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::vector<char> buffer(command_line.begin(), command_line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              dir.empty() ? nullptr : dir.c_str(), &startup, &process_) != 0;
    if (!started_) start_error_ = GetLastError();
  }
  ~PlayerProcess() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  bool started() const { return started_; }
  DWORD start_error() const { return start_error_; }
  DWORD pid() const { return process_.dwProcessId; }

  // The visible player window, waiting up to timeout_ms; null if none came up. With box_text, an error
  // box that comes up instead is answered and its text left there.
  HWND window(DWORD timeout_ms = 20000, std::string* box_text = nullptr) {
    const DWORD start = GetTickCount();
    while (started_ && GetTickCount() - start < timeout_ms) {
      WindowSearch search = {process_.dwProcessId, nullptr};
      EnumWindows(find_player_window, reinterpret_cast<LPARAM>(&search));
      if (search.found) return search.found;
      if (box_text) {
        if (HWND box = msgbox_find(process_.dwProcessId)) {
          std::string caption;
          msgbox_read(box, &caption, box_text);
          msgbox_answer(box, IDOK);
          return nullptr;
        }
      }
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) return nullptr;
      pump_for(20);
    }
    return nullptr;
  }
  // Waits (pumping this thread's messages) up to timeout_ms for the process to end.
  bool exited(DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
      if (!started_ || WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) return started_;
      if (GetTickCount() - start >= timeout_ms) return false;
      pump_for(10);
    }
  }
  DWORD exit_code() {
    DWORD code = 12345;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  // Waits for a message box of the player, reads and answers it.
  bool answer_box(std::string* caption, std::string* text, DWORD timeout_ms = 20000) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeout_ms) {
      if (HWND box = msgbox_find(process_.dwProcessId)) {
        msgbox_read(box, caption, text);
        msgbox_answer(box, IDOK);
        // The answer is posted: wait until the box has gone, so that it is not found a second time.
        const DWORD answered = GetTickCount();
        while (IsWindow(box) && IsWindowVisible(box) && GetTickCount() - answered < 5000) pump_for(10);
        return true;
      }
      if (exited(0)) return false;
      pump_for(20);
    }
    return false;
  }

 private:
  bool started_ = false;
  DWORD start_error_ = 0;
  PROCESS_INFORMATION process_ = {};
};

inline std::string caption_of(HWND w) {
  char text[128] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

// The frame number of a "VexilPlay - Frame: N" caption, or -1.
inline long frame_of(HWND w) {
  const std::string prefix = "VexilPlay - Frame: ";
  const std::string c = caption_of(w);
  if (c.rfind(prefix, 0) != 0) return -1;
  return std::strtol(c.c_str() + prefix.size(), nullptr, 10);
}

}  // namespace wine_test
