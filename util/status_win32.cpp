// The status window: a small fixed-size progress window owned by the calling thread, with a progress
// line, a second line and one button that cancels (after a confirmation) or, at the end, dismisses.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "util/status.h"

namespace {

// Size of both text buffers: copy_text and StatusAsk keep every stored text within it, so 95
// characters is the longest line the window shows.
constexpr int kTextSize = 96;  // progress text and second line, terminator included
// The button's control identifier; status_proc does not check it and treats any BN_CLICKED
// notification as the button.
constexpr int kButtonId = IDCANCEL;

// Everything the status functions share for the one status window of the process: StatusInit fills
// the first three fields, StatusOpen the window fields, and StatusClose releases the font, class
// and icon.
struct StatusState {
  HINSTANCE instance = nullptr;
  HWND owner = nullptr;
  uint8_t never_wait = 0;
  // Kept so that StatusClose can unregister the class StatusOpen built; 16 bytes fit the
  // 13-character name and its terminator.
  char class_name[16] = "";
  HWND window = nullptr;
  HWND button = nullptr;
  HICON icon = nullptr;
  char progress[kTextSize] = "";
  char second_line[kTextSize] = "";
  // Read once after creation. The window has no sizing style and its Size item is greyed, so paint
  // uses this instead of asking each time.
  RECT client = {};
  // Created on the first paint and deleted by StatusClose.
  HFONT font = nullptr;
  StatusCancelFn cancel = nullptr;
  // Set once the user confirmed cancelling, or by StatusClose while it waits for Done; after that
  // StatusDoCancel returns 1 without asking.
  uint8_t cancelled = 0;
  // Counts every StatusDoCancel call and wraps at 256; StatusClose watches it for a change to
  // learn that Done was pressed or the window was closed.
  uint8_t cancel_requests = 0;
};

StatusState g_status;

// A null text becomes empty. snprintf stops at kTextSize - 1 characters and always terminates, so
// a longer text loses its tail.
void copy_text(char* out, const char* text) {
  snprintf(out, kTextSize, "%s", text ? text : "");
}

bool window_visible() { return g_status.window && IsWindowVisible(g_status.window); }

// Message boxes belong to the status window while the user can see it, else to the program's window.
HWND box_owner() { return window_visible() ? g_status.window : g_status.owner; }

// The status window's caption, up to 255 characters, or empty when there is no window.
std::string window_title() {
  char title[256] = "";
  if (g_status.window) GetWindowTextA(g_status.window, title, sizeof title);
  return title;
}

// Gives each module instance its own class name from the low 16 bits of its handle, one letter per
// 4 bits: a low part of 0x0400 gives the letters A, E, A, A and the name ZLTSTATUSAEAA.
void build_class_name(HINSTANCE instance, char* out, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOP";
  const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance) & 0xFFFF);
  snprintf(out, size, "ZLTSTATUS%c%c%c%c", kDigits[(low >> 12) & 15], kDigits[(low >> 8) & 15],
           kDigits[(low >> 4) & 15], kDigits[low & 15]);
}

// The button goes first, then the window. g_status.window stays set because the window's
// WM_DESTROY posts the quit message that StatusCheck turns into clearing it.
void destroy_window() {
  if (g_status.button) DestroyWindow(g_status.button);
  g_status.button = nullptr;
  if (g_status.window) DestroyWindow(g_status.window);
}

// A DC from BeginPaint, with the objects selected into it put back on every path.
class PaintDc {
 public:
  // paint_ is declared before dc_, so it already exists when the initialiser of dc_ calls
  // BeginPaint with its address.
  explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~PaintDc() {
    if (old_font_) SelectObject(dc_, old_font_);
    EndPaint(window_, &paint_);
  }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  HDC dc() const { return dc_; }
  // Only the object the first selection replaced is remembered, so the destructor puts back the
  // DC's original font even after several selections.
  void select_font(HFONT font) {
    HGDIOBJ old = SelectObject(dc_, font);
    if (!old_font_) old_font_ = old;
  }

 private:
  HWND window_;
  PAINTSTRUCT paint_ = {};
  HDC dc_;
  HGDIOBJ old_font_ = nullptr;
};

// The progress line is drawn with ETO_OPAQUE over the whole client rectangle, which stands in for
// the erase skipped at WM_ERASEBKGND; the second line is then drawn transparently on that grey.
void paint(HWND window) {
  PaintDc paint_dc(window);
  HDC dc = paint_dc.dc();
  if (!dc) return;
  const RECT& client = g_status.client;
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  SetBkColor(dc, RGB(192, 192, 192));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, OPAQUE);
  // The baseline lies 8/27 of the height down: 48 for a client height of 162.
  ExtTextOutA(dc, width / 2, height * 8 / 27, ETO_OPAQUE, &client, g_status.progress,
              static_cast<UINT>(strlen(g_status.progress)), nullptr);
  // The font is created once, at the height of the DC's current font, and reused by later paints
  // until StatusClose deletes it.
  if (!g_status.font) {
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    g_status.font = CreateFontA(metrics.tmHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
  }
  if (g_status.font) paint_dc.select_font(g_status.font);
  SetBkMode(dc, TRANSPARENT);
  // The baseline lies 11/12 of the height down: 148 for a height of 162.
  TextOutA(dc, width / 2, height * 11 / 12, g_status.second_line,
           static_cast<int>(strlen(g_status.second_line)));
}

// Items are addressed by index in the system menu, not by command, so the kMenu positions below
// must match that menu's order.
void set_menu_item(HWND window, UINT position, bool enabled) {
  if (HMENU menu = GetSystemMenu(window, FALSE)) {
    EnableMenuItem(menu, position, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
  }
}

// System menu positions: restore, move, size, minimise, maximise.
enum { kMenuRestore = 0, kMenuMove = 1, kMenuSize = 2, kMenuMinimise = 3, kMenuMaximise = 4 };

LRESULT CALLBACK status_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // The quit message is how StatusCheck and StatusClose learn that the window is gone.
      PostQuitMessage(0);
      return 0;
    case WM_SETFOCUS:
      if (g_status.button) SetFocus(g_status.button);
      return 0;
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased; paint fills the whole client area itself.
      return 1;
    case WM_CLOSE:
      // The window is destroyed only after the user confirmed cancelling, or when cancelled is
      // already set, as it is while StatusClose waits for Done.
      if (StatusDoCancel()) destroy_window();
      return 0;
    case WM_QUERYENDSESSION:
      // Allows the session to end only when StatusDoCancel reports cancelled, asking first if it
      // has not been.
      return StatusDoCancel();
    case WM_COMMAND:
      // The button goes through StatusDoCancel whether it reads Cancel or Done; once StatusClose
      // has set cancelled, this only counts the request.
      if (HIWORD(wparam) == BN_CLICKED) StatusDoCancel();
      return 0;
    case WM_SYSCOMMAND:
      // Minimising enables Restore and greys Minimise; restoring does the reverse and tells the
      // owner. Both then fall through to DefWindowProcA, which carries out the command.
      if ((wparam & 0xFFF0) == SC_MINIMIZE) {
        set_menu_item(window, kMenuRestore, true);
        set_menu_item(window, kMenuMinimise, false);
      } else if ((wparam & 0xFFF0) == SC_RESTORE) {
        if (g_status.owner && IsWindow(g_status.owner)) SendMessageA(g_status.owner, STATUS_MSG_RESTORED, 0, 0);
        set_menu_item(window, kMenuRestore, false);
        set_menu_item(window, kMenuMinimise, true);
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

extern "C" {

void VEXIL_API StatusInit(ZLTInstance instance, ZLTWindow owner, uint8_t never_wait) {
  g_status.instance = instance;
  g_status.owner = owner;
  g_status.never_wait = never_wait;
}

int16_t VEXIL_API StatusOpen(const char* title, const char* second_line, StatusCancelFn cancel) {
  // Nothing of the process-wide state changes until the window exists: an open that fails (a second
  // one while a status window is up among them) leaves the open window as it was.
  char class_name[sizeof g_status.class_name];
  build_class_name(g_status.instance, class_name, sizeof class_name);
  // The icon is loaded before registering so that the class carries it; each failure path below
  // destroys it again.
  HICON icon = static_cast<HICON>(LoadImageA(g_status.instance, MAKEINTRESOURCEA(101), IMAGE_ICON, 0, 0,
                                             LR_DEFAULTSIZE));
  WNDCLASSA wc = {};
  wc.lpfnWndProc = status_proc;
  wc.hInstance = g_status.instance;
  wc.hIcon = icon;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.lpszClassName = class_name;
  // This fails also while this instance's class is still registered, that is while a status window
  // is open, because only StatusClose unregisters it.
  if (!RegisterClassA(&wc)) {
    if (icon) DestroyIcon(icon);
    return 0;
  }

  // The size is 32 caption-button widths by 7 caption heights, masked to 16 bits: a button width
  // of 18 and a caption height of 23 give 576 by 161, centred on the screen.
  const int width = (32 * GetSystemMetrics(SM_CXSIZE)) & 0xFFFF;
  const int height = (7 * GetSystemMetrics(SM_CYCAPTION)) & 0xFFFF;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, class_name, title ? title : "",
                                WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, x, y, width, height,
                                nullptr, nullptr, g_status.instance, nullptr);
  if (!window) {
    UnregisterClassA(class_name, g_status.instance);
    if (icon) DestroyIcon(icon);
    return 0;
  }
  std::memcpy(g_status.class_name, class_name, sizeof class_name);
  g_status.icon = icon;
  g_status.window = window;
  g_status.cancel = cancel;
  // A new window starts uncancelled. cancel_requests is not reset, because StatusClose only
  // compares it with a copy.
  g_status.cancelled = 0;
  copy_text(g_status.second_line, second_line);
  // The button is placed in proportion to the window: for 576 by 161 it sits at x 252, y 61, and
  // is 72 wide and 32 high.
  g_status.button = CreateWindowExA(0, "BUTTON", "&Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                    width * 7 / 16, height * 8 / 21, width / 8, height / 5, g_status.window,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(kButtonId)),
                                    g_status.instance, nullptr);
  GetClientRect(g_status.window, &g_status.client);
  set_menu_item(g_status.window, kMenuRestore, false);
  set_menu_item(g_status.window, kMenuMove, true);
  set_menu_item(g_status.window, kMenuSize, false);
  set_menu_item(g_status.window, kMenuMinimise, true);
  set_menu_item(g_status.window, kMenuMaximise, false);

  // The window stays hidden until the first StatusSet; the StatusCheck call handles the creation
  // messages waiting on the thread.
  copy_text(g_status.progress, "Loading...");
  StatusCheck();
  if (g_status.button) SetFocus(g_status.button);
  return 1;
}

void VEXIL_API StatusSet(const char* text) {
  if (!g_status.window) return;
  // The first call, on a hidden window that is not minimised, shows and activates it. Any
  // StatusCheck may have handled the quit message, so the window is checked again after each one.
  if (!IsIconic(g_status.window) && !IsWindowVisible(g_status.window)) {
    StatusCheck();
    if (!g_status.window) return;
    ShowWindow(g_status.window, SW_SHOWNORMAL);
    SetForegroundWindow(g_status.window);
    SetActiveWindow(g_status.window);
    StatusCheck();
    if (!g_status.window) return;
  }
  copy_text(g_status.progress, text);
  // FALSE skips erasing, since paint covers the whole area; the StatusCheck call then lets the
  // paint run.
  InvalidateRect(g_status.window, nullptr, FALSE);
  StatusCheck();
}

// Drains the thread's whole queue, so other windows of the thread get their messages too. At
// WM_QUIT it forgets the window and the button and returns 1 at once, leaving any later messages
// queued.
int32_t VEXIL_API StatusCheck() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      g_status.window = nullptr;
      g_status.button = nullptr;
      return 1;
    }
    // IsDialogMessageA gives the window dialog keyboard handling, such as Enter for the default
    // button.
    if (g_status.window && IsDialogMessageA(g_status.window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

uint8_t VEXIL_API StatusAsk(const char* question, uint8_t default_no) {
  // The question also becomes the progress line, so that the answer can be shown after it.
  copy_text(g_status.progress, question);
  const std::string caption = window_title();
  const int answer = MessageBoxA(box_owner(), question ? question : "", caption.c_str(),
                                 MB_YESNO | MB_ICONQUESTION | (default_no ? MB_DEFBUTTON2 : MB_DEFBUTTON1));
  // Keep room for the answer: a long question loses its tail rather than the answer.
  const char* suffix = answer == IDYES ? " Yes." : " No.";
  // room is 95 minus the suffix: 90 characters before " Yes.", 91 before " No.".
  const size_t room = kTextSize - 1 - strlen(suffix);
  if (strlen(g_status.progress) > room) g_status.progress[room] = '\0';
  strcat(g_status.progress, suffix);
  if (window_visible()) {
    if (g_status.button) SetFocus(g_status.button);
    InvalidateRect(g_status.window, nullptr, FALSE);
    UpdateWindow(g_status.window);
  }
  StatusCheck();
  return answer == IDYES ? 1 : 0;
}

int32_t VEXIL_API StatusMessageTitle(const char* text, const char* caption, uint8_t error) {
  MessageBoxA(box_owner(), text ? text : "", caption ? caption : "",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
  // After the box closes, a visible status window is brought back to the front with its button
  // focused.
  if (window_visible()) {
    SetForegroundWindow(g_status.window);
    SetActiveWindow(g_status.window);
    if (g_status.button) SetFocus(g_status.button);
    UpdateWindow(g_status.window);
  }
  return StatusCheck();
}

int32_t VEXIL_API StatusMessage(const char* text, uint8_t error) {
  const std::string caption = window_title();
  return StatusMessageTitle(text, caption.c_str(), error);
}

// Every call counts a request, even one that asks nothing. Once cancelled it returns 1 without
// asking, so the callback runs at most once per window.
uint8_t VEXIL_API StatusDoCancel() {
  ++g_status.cancel_requests;
  if (g_status.cancelled) return 1;
  // A No keeps the current state, which is 0 here.
  if (!StatusAsk("Do you want to cancel?", 1)) return g_status.cancelled;
  g_status.cancelled = 1;
  if (g_status.cancel) g_status.cancel();
  return g_status.cancelled;
}

ZLTWindow VEXIL_API StatusGetHWND() {
  // Unlike window_visible, this also checks that the handle still names a window.
  if (g_status.window && IsWindow(g_status.window) && IsWindowVisible(g_status.window)) return g_status.window;
  return g_status.owner;
}

int32_t VEXIL_API StatusClose(uint32_t wait) {
  if (g_status.window) {
    // The report is the title, " - ", the second line, a line break with two spaces and the
    // progress line; cbData counts the terminator. SendMessageA returns only after the owner has
    // handled it, so the buffer is still in place while the owner reads it.
    if (g_status.owner && IsWindow(g_status.owner)) {
      std::string report = window_title();
      report += " - ";
      report += g_status.second_line;
      report += "\r\n  ";
      report += g_status.progress;
      COPYDATASTRUCT data = {};
      data.dwData = STATUS_COPYDATA_ID;
      data.cbData = static_cast<DWORD>(report.size() + 1);
      data.lpData = const_cast<char*>(report.c_str());
      SendMessageA(g_status.owner, WM_COPYDATA, reinterpret_cast<WPARAM>(g_status.window),
                   reinterpret_cast<LPARAM>(&data));
    }
    bool waiting = false;
    uint8_t requests = g_status.cancel_requests;
    // Setting cancelled makes the button and the close box pass StatusDoCancel at once, and the
    // count copied into requests shows when that happened.
    if (!g_status.never_wait && wait && window_visible()) {
      requests = g_status.cancel_requests;
      g_status.cancelled = 1;
      if (g_status.button) SetWindowTextA(g_status.button, "&Done");
      waiting = true;
    } else {
      // Without waiting, the window is destroyed now and the loop below only waits for its quit
      // message.
      destroy_window();
    }
    // Wait for the quit message the window posts when it is destroyed. A window destroyed behind our
    // back (its quit message taken by another loop) must not keep us here.
    while (g_status.window) {
      if (!IsWindow(g_status.window)) {
        StatusCheck();
        g_status.window = nullptr;
        g_status.button = nullptr;
        break;
      }
      // Done was pressed or the window was closed: destroy it and keep waiting for the quit
      // message.
      if (waiting && g_status.cancel_requests != requests) {
        waiting = false;
        destroy_window();
        continue;
      }
      if (StatusCheck()) break;
      // Sleeps up to 100 milliseconds, or until input arrives, before polling again.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
  }
  // This is reached also when no window was open, so the class is unregistered then too and the
  // result tells whether a class of this name was registered.
  if (g_status.font) DeleteObject(g_status.font);
  g_status.font = nullptr;
  const BOOL unregistered = UnregisterClassA(g_status.class_name, g_status.instance);
  if (g_status.icon) DestroyIcon(g_status.icon);
  g_status.icon = nullptr;
  return unregistered ? 1 : 0;
}

}  // extern "C"
