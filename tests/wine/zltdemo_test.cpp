// zltdemo.exe as a process: its worker's question box, and the dialog left open as done.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/winbox/msgbox_win32.h"

namespace {

// Under Wine the Z: drive maps the Unix root, so a path such as "/build/zltdemo.exe" becomes
// "Z:\build\zltdemo.exe".
std::string demo_exe() {
  std::string path = VEXIL_ZLTDEMO_EXE;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// A started demo, killed if a test leaves it running.
struct Demo {
  PROCESS_INFORMATION process = {};
  bool started = false;
  // The executable path is quoted in case it holds spaces; the line is copied into a writable
  // buffer because CreateProcessA may modify its command line argument.
  explicit Demo(const std::string& args) {
    std::string line = "\"" + demo_exe() + "\" " + args;
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    started = CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process) != 0;
  }
  // A demo that is still running is killed with exit code 99 and given up to 5 s to end before
  // both handles are closed.
  ~Demo() {
    if (!started) return;
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // The exit code, or 99 when the demo did not end within the timeout.
  DWORD wait_exit(DWORD timeout_ms) {
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    return code;
  }
};

struct WindowSearch {
  DWORD pid;
  const char* class_name;
  HWND found;
};

// Returning FALSE stops EnumWindows at the first visible window of the process whose class starts
// with the prefix; only the prefix's length is compared.
BOOL CALLBACK find_window(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  if (pid == search->pid && IsWindowVisible(window) &&
      strncmp(name, search->class_name, strlen(search->class_name)) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Waits up to timeout_ms for a visible top-level window of process pid whose class starts with prefix
// and whose text is text.
HWND wait_window(DWORD pid, const char* prefix, const std::string& text, DWORD timeout_ms) {
  // Checks every 20 ms, so 30000 ms gives up to 1500 tries; a matching window whose text differs
  // is searched for again.
  for (DWORD waited = 0; waited < timeout_ms; waited += 20) {
    WindowSearch search = {pid, prefix, nullptr};
    EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
    char title[256] = "";
    if (search.found) GetWindowTextA(search.found, title, sizeof title);
    if (search.found && text == title) return search.found;
    Sleep(20);
  }
  return nullptr;
}

TEST(ZltDemo, WorkerQuestionThenResultEndsTheDemo) {
  Demo demo("/F5 /D10 /Q /R3");
  ASSERT_TRUE(demo.started) << demo_exe();
  HWND box = msgbox_wait(demo.process.dwProcessId, demo.process.hProcess, 30000);
  ASSERT_NE(box, nullptr);
  std::string caption, text;
  msgbox_read(box, &caption, &text);
  EXPECT_EQ(caption, "ZLT demo");
  EXPECT_EQ(text, "Count again another day?");
  EXPECT_NE(GetDlgItem(box, IDCANCEL), nullptr);
  // A button's type is held in the low four style bits, so No must be the default button.
  EXPECT_TRUE((GetWindowLongA(GetDlgItem(box, IDNO), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON);
  msgbox_answer(box, IDYES);
  EXPECT_EQ(demo.wait_exit(30000), 3u);
}

TEST(ZltDemo, StatusWaitsForDoneAndTheDialogStaysDone) {
  Demo demo("/F5 /D10 /W");
  ASSERT_TRUE(demo.started) << demo_exe();
  const DWORD pid = demo.process.dwProcessId;
  HWND status = wait_window(pid, "ZLTSTATUS", "ZLT demo - status", 30000);
  ASSERT_NE(status, nullptr);
  HWND button = FindWindowExA(status, nullptr, "Button", nullptr);
  char label[32] = "";
  // The label is polled up to 500 times at 20 ms, about 10 s, until the button reads "&Done".
  for (int i = 0; i < 500 && strcmp(label, "&Done") != 0; ++i) {
    Sleep(20);
    GetWindowTextA(button, label, sizeof label);
  }
  EXPECT_STREQ(label, "&Done");
  // After the click the status window should be gone and the dialog should show " - Done!";
  // cancelling it should end the demo with exit code 0.
  PostMessageA(button, BM_CLICK, 0, 0);
  HWND dialog = wait_window(pid, "ZLTClass", "ZLT demo - Done!", 30000);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindow(status));
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(demo.wait_exit(30000), 0u);
}

}  // namespace
