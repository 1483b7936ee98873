// Finding, reading and answering another program's message boxes (dialogs of class "#32770").
#include "tools/winbox/msgbox_win32.h"

#include <cstring>
#include <vector>

namespace {
struct BoxSearch {
  DWORD pid;
  HWND box;
};

// EnumWindows callback; returning FALSE stops the enumeration at the first match. Class names
// longer than the buffer are truncated and so never match.
BOOL CALLBACK find_box(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  // A search pid of 0 accepts a window of any process.
  if ((search->pid == 0 || pid == search->pid) && strcmp(cls, "#32770") == 0 && IsWindowVisible(window)) {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND msgbox_find(DWORD pid) {
  BoxSearch search = {pid, nullptr};
  EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
  return search.box;
}

HWND msgbox_wait(DWORD pid, HANDLE process, DWORD timeout_ms) {
  // waited grows by 50 per round whatever the real time spent, and a found box costs a further 100
  // ms.
  for (DWORD waited = 0; waited < timeout_ms; waited += 50) {
    if (HWND box = msgbox_find(pid)) {
      Sleep(100);  // let the box finish its initialisation
      return box;
    }
    if (process) {
      // When the process has ended, one last search is made before returning.
      if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return msgbox_find(pid);
    } else {
      Sleep(50);
    }
  }
  return nullptr;
}

void msgbox_read(HWND box, std::string* caption, std::string* text) {
  std::vector<char> buffer(16384, '\0');
  // The buffer caps the caption and the text at 16383 characters.
  GetWindowTextA(box, buffer.data(), static_cast<int>(buffer.size()));
  *caption = buffer.data();
  std::fill(buffer.begin(), buffer.end(), '\0');
  // The buffer is cleared again, so a failed call leaves the text empty rather than repeating the
  // caption.
  GetDlgItemTextA(box, 0xFFFF, buffer.data(), static_cast<int>(buffer.size()));
  *text = buffer.data();
}

// PostMessageA queues the command and returns without waiting for the box to close.
void msgbox_answer(HWND box, int button) { PostMessageA(box, WM_COMMAND, button, 0); }
