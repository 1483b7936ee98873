// The work dialog: a modeless dialog from the calling program's "ZLTDialog" template, run by the calling
// thread while the program's worker runs on a second thread.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "util/status.h"

namespace {

constexpr char kClassName[] = "ZLTClass";
constexpr UINT_PTR kTimerId = 1;

struct DialogState {
  HINSTANCE instance = nullptr;
  HWND owner = nullptr;
  intptr_t user = 0;
  std::atomic<int32_t> auto_close{0};
  ZLTDialogWorkerFn worker = nullptr;
  ZLTDialogCommandFn command = nullptr;
  ZLTDialogTimerFn timer = nullptr;
  std::atomic<ZLTDialogFilterFn> filter{nullptr};
  std::atomic<HWND> dialog{nullptr};
  char caption[256] = "";
  std::atomic<int32_t> done{0};
  std::atomic<int32_t> result{0};
};

DialogState g_dialog;

// Boxes belong to the dialog while it exists, else to the program's window.
HWND box_owner() {
  HWND dialog = g_dialog.dialog.load();
  return dialog ? dialog : g_dialog.owner;
}

int32_t run_command(uint32_t command, HWND dialog) {
  return g_dialog.command ? g_dialog.command(command, dialog) : 0;
}

// Centres the dialog vertically on the owner; horizontally too when the owner is clearly wider,
// otherwise it overlaps the owner's right edge by 20 pixels. Then it is pulled back onto the screen.
void place_on_owner(HWND dialog) {
  RECT own, box;
  if (!g_dialog.owner || !GetWindowRect(g_dialog.owner, &own) || !GetWindowRect(dialog, &box)) return;
  const int own_width = own.right - own.left;
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  int y = own.top + ((own.bottom - own.top) - height) / 2;
  int x;
  if (own_width * 2 > width * 3) {
    x = own.left + (own_width - width) / 2;
  } else {
    x = own.right - 20;
  }
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  if (x + width > screen_width) x = screen_width - width;
  if (y + height > screen_height) y = screen_height - height;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void focus_first_child(HWND dialog) {
  HWND first = GetWindow(dialog, GW_CHILD);
  for (HWND child = first; child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
      SetFocus(child);
      return;
    }
  }
  if (first) SetFocus(first);
}

LRESULT CALLBACK dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (ZLTDialogFilterFn filter = g_dialog.filter.load()) {
    if (int32_t handled = filter(window, message, wparam, lparam)) return handled;
  }
  switch (message) {
    case WM_CREATE:
      place_on_owner(window);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      g_dialog.dialog = nullptr;
      // Boxes after the run have no dialog to name: like the status window's, they get no caption.
      g_dialog.caption[0] = '\0';
      return 0;
    case WM_SETFOCUS:
      focus_first_child(window);
      return 0;
    case WM_CLOSE:
      // Finished, the dialog goes. (The default handling would turn the close into command 2, and the
      // command callback, which answers for the work, could keep the dialog for ever.)
      if (g_dialog.done) {
        DestroyWindow(window);
        return 0;
      }
      run_command(IDCANCEL, window);
      return 1;
    case WM_QUERYENDSESSION:
      if (g_dialog.done) return 1;
      return run_command(IDCANCEL, window) == 0 ? 1 : 0;
    case WM_COMMAND:
      if (run_command(LOWORD(wparam), window) == 0) DestroyWindow(window);
      return 0;
    case WM_TIMER:
      if (g_dialog.timer) g_dialog.timer(window);
      break;
    case ZLTDIALOG_MSG_DONE:
      if (g_dialog.auto_close) {
        DestroyWindow(window);
        return 0;
      }
      SetFocus(reinterpret_cast<HWND>(wparam));
      break;
    default:
      break;
  }
  return DefDlgProcA(window, message, wparam, lparam);
}

void run_worker(HWND dialog) {
  const int32_t result = g_dialog.worker ? g_dialog.worker(g_dialog.user, dialog) : 0;
  g_dialog.result = result;
  if (g_dialog.dialog.load() == dialog && IsWindow(dialog)) {
    if (result) {
      g_dialog.auto_close = 1;
    } else {
      SetDlgItemTextA(dialog, IDCANCEL, "&Done");
      char caption[300];
      snprintf(caption, sizeof caption, "%s - Done!", g_dialog.caption);
      SetWindowTextA(dialog, caption);
    }
    PostMessageA(dialog, ZLTDIALOG_MSG_DONE, reinterpret_cast<WPARAM>(dialog), 0);
  }
  g_dialog.done = 1;
}

// Buttons and default button of the boxes: 0x20 above the low 5 bits adds a third button.
UINT box_style(uint32_t style, UINT two, UINT three, bool ask) {
  const bool three_buttons = (style & ~0x1Fu) == 0x20;
  const uint32_t low = style & 0x1F;
  UINT flags = three_buttons ? three : two;
  if (ask) {
    if (low == 0) flags |= MB_DEFBUTTON2;
    else if (low == 2) flags |= MB_DEFBUTTON3;
  } else if (low == 2) {
    flags |= MB_DEFBUTTON2;
  }
  return flags;
}

}  // namespace

extern "C" {

int32_t VEXIL_API ZLTDialogInit(ZLTInstance instance, ZLTWindow owner, intptr_t user, int32_t show,
                                int32_t auto_close, ZLTDialogWorkerFn worker, ZLTDialogCommandFn command) {
  g_dialog.instance = instance;
  g_dialog.owner = owner;
  g_dialog.user = user;
  g_dialog.auto_close = auto_close;
  g_dialog.worker = worker;
  g_dialog.command = command;
  g_dialog.timer = nullptr;
  g_dialog.caption[0] = '\0';
  g_dialog.done = 0;
  g_dialog.result = 0;

  HICON icon = static_cast<HICON>(LoadImageA(instance, "Zarn", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  WNDCLASSA wc = {};
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = dialog_proc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kClassName;
  const bool registered = RegisterClassA(&wc) != 0;
  auto release_class = [&] {
    if (registered) UnregisterClassA(kClassName, instance);
    if (icon) DestroyIcon(icon);
  };

  HWND dialog = CreateDialogParamA(instance, "ZLTDialog", nullptr, nullptr, 0);
  if (!dialog) {
    MessageBoxA(owner, "Couldn't create window.", g_dialog.caption, MB_OK | MB_ICONINFORMATION);
    release_class();
    return 0;
  }
  g_dialog.dialog = dialog;
  GetWindowTextA(dialog, g_dialog.caption, sizeof g_dialog.caption);
  ShowWindow(dialog, show);
  UpdateWindow(dialog);
  SetFocus(dialog);
  g_dialog.done = 0;

  std::thread thread;
  try {
    thread = std::thread(run_worker, dialog);
  } catch (...) {
    g_dialog.done = 1;
    DestroyWindow(dialog);
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    HWND current = g_dialog.dialog.load();
    if (current && IsDialogMessageA(current, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // A quit message of someone else's may end the loop early: the dialog goes now.
  if (HWND current = g_dialog.dialog.load()) DestroyWindow(current);
  // The worker may still be running when the user closed the dialog early. Its result is only valid
  // once it has returned, and it may still be sending messages to this thread's windows, so keep
  // delivering them while waiting (this also takes the quit message of a late destruction).
  do {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  } while (!g_dialog.done && MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT) != WAIT_FAILED);
  if (thread.joinable()) thread.join();
  release_class();
  return g_dialog.result;
}

int32_t VEXIL_API ZLTDialogAsk(const char* text, uint32_t style) {
  const int answer = MessageBoxA(box_owner(), text ? text : "", g_dialog.caption,
                                 box_style(style, MB_YESNO, MB_YESNOCANCEL, true) | MB_ICONQUESTION);
  if (answer == IDYES) return 1;
  if (answer == IDNO) return 0;
  return 2;
}

int32_t VEXIL_API ZLTDialogMessage(const char* text, uint32_t style) {
  const int answer = MessageBoxA(box_owner(), text ? text : "", g_dialog.caption,
                                 box_style(style, MB_OK, MB_OKCANCEL, false) | MB_ICONINFORMATION);
  return answer == IDOK ? 0 : 2;
}

uint32_t VEXIL_API ZLTDialogSetTimer(ZLTDialogTimerFn timer, uint32_t milliseconds) {
  // Without a dialog there is nothing to tick (SetTimer would make a thread timer no one dispatches).
  HWND dialog = g_dialog.dialog.load();
  if (!dialog) return 0;
  g_dialog.timer = timer;
  return static_cast<uint32_t>(SetTimer(dialog, kTimerId, milliseconds, nullptr));
}

ZLTDialogFilterFn VEXIL_API ZLTDialogSetFilter(ZLTDialogFilterFn filter) {
  g_dialog.filter = filter;
  return filter;
}

}  // extern "C"
