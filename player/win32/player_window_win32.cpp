// The player window: its class, window procedure, key queue, and opening and placing it with a screen.
#include <cstring>

#include "display/blitter.h"
#include "player/version.h"
#include "player/win32/player_state.h"

// The one definition of the state that player_state.h declares; the window procedure below and the
// playback routine both read and write it on the same thread.
PlayerState g_player;

namespace {

// Both ids are 101, but one names an icon resource and the other a cursor resource, and Win32
// keeps those resource types apart.
constexpr WORD kIconId = 101;
constexpr WORD kBlankCursorId = 101;

// The queue is first in, first out: keys are appended here and player_take_key removes them from
// the front.
void queue_key(uint8_t code) {
  PlayerState& g = g_player;
  if (g.key_count < PLAYER_KEY_QUEUE_SIZE) g.keys[g.key_count++] = code;  // a full queue drops the key
}

// The high bit of GetKeyState tells whether the key was down when the message now being handled
// was posted.
bool key_down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The code of a WM_KEYDOWN, or -1 for keys left to the default procedure.
int keydown_code(WPARAM vk) {
  // VK_F1 is 112, so F1 gives 208, Shift+F1 gives 218 and Ctrl+F1 gives 228. Shift is tested
  // first, so Shift+Ctrl+F1 also gives 218.
  if (vk >= VK_F1 && vk <= VK_F10) {
    if (key_down(VK_SHIFT)) return static_cast<int>(vk) + 106;
    if (key_down(VK_CONTROL)) return static_cast<int>(vk) + 116;
    return static_cast<int>(vk) + 96;
  }
  // Page Up through Down arrow (33 to 40) become 161 to 168; Insert (45) becomes 173 and Delete
  // (46) becomes 174.
  if ((vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE) return static_cast<int>(vk) + 128;
  return -1;
}

// The code of a WM_SYSKEYDOWN, or -1.
int syskeydown_code(WPARAM vk, LPARAM data) {
  // Alt+F1 to Alt+F9 give 238 to 246, so Alt+F4 (115) becomes 241, which is PLAYER_KEY_CLOSE. F10
  // arrives as a system key: with Alt held (bit 29 set) it gives 247, otherwise 217, the same code
  // plain F10 would get from keydown_code.
  if (vk >= VK_F1 && vk <= VK_F9) return static_cast<int>(vk) + 126;
  if (vk == VK_F10) return (data & (1L << 29)) ? 247 : 217;
  return -1;
}

// Returns the number of palette entries realised, or 0 for a full-screen screen or when no palette
// object can be made. The old palette is selected back before the DC is released.
LRESULT realize_palette(HWND window) {
  VexilScreen* s = g_player.screen;
  if (!s || s->full_screen) return 0;
  if (!s->palette_object) VexilScreenMakePalette(s);
  if (!s->palette_object) return 0;
  HDC dc = GetDC(window);
  HPALETTE old = SelectPalette(dc, static_cast<HPALETTE>(s->palette_object), FALSE);
  UINT n = RealizePalette(dc);
  // Repaints only after a first frame exists, so the picture is redrawn through the new colour
  // mapping.
  if (s->has_drawn) InvalidateRect(window, nullptr, FALSE);
  SelectPalette(dc, old, FALSE);
  ReleaseDC(window, dc);
  return static_cast<LRESULT>(n);
}

void set_menu_item(HWND window, UINT position, bool enabled) {
  EnableMenuItem(GetSystemMenu(window, FALSE), position, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  PlayerState& g = g_player;
  switch (message) {
    // This posted quit is how player_pump_messages and player_close_window learn that the window
    // is gone.
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (VexilScreen* s = g.screen) {
        if (s->blitter && (s->blit_mode & VEXIL_BLIT_2X_INTERLACE)) {
          PatBlt(dc, 0, 0, s->out_width, s->out_height, BLACKNESS);
        }
        VexilScreenBlit(s, dc, 0, 0, 0, 0, s->width, s->height);
      }
      EndPaint(window, &paint);
      return 0;
    }
    // The window is not destroyed here. The close is queued as a key, and the playback loop acts
    // on it unless quitting is disabled.
    case WM_CLOSE:
      queue_key(PLAYER_KEY_CLOSE);
      return 0;
    // A return of 1 lets the session end, and it reports the background as erased, so nothing is
    // filled before the blit; the class has no brush.
    case WM_QUERYENDSESSION:
    case WM_ERASEBKGND:
      return 1;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
      // Snaps the window's left edge so the client area starts on a multiple of 8. For example, x
      // 101 with client_left 4 gives (108 & ~7) - 4 = 100, which puts the client at 104.
      if (!(pos->flags & SWP_NOMOVE)) pos->x = ((pos->x + g.client_left + 3) & ~7) - g.client_left;
      break;
    }
    case WM_NCHITTEST:
    case PLAYER_MSG_SCREEN_ACTIVATE:
      // For a full-screen screen, both messages answer 1 (HTCLIENT for the hit test) and skip the
      // default procedure.
      if (g.screen && g.screen->full_screen) return 1;
      break;
    case WM_KEYDOWN: {
      int code = keydown_code(wparam);
      // Other keys go to the default procedure; TranslateMessage turns the printable ones into the
      // WM_CHAR handled below.
      if (code < 0) break;
      queue_key(static_cast<uint8_t>(code));
      return 0;
    }
    case WM_SYSKEYDOWN: {
      int code = syskeydown_code(wparam, lparam);
      if (code < 0) break;
      queue_key(static_cast<uint8_t>(code));
      return 0;
    }
    case WM_CHAR: {
      uint8_t code = static_cast<uint8_t>(wparam & 0xFF);
      if (code == '\t' && key_down(VK_SHIFT)) code = PLAYER_KEY_SHIFT_TAB;
      queue_key(code);
      return 0;
    }
    case WM_SYSCOMMAND:
      // Toggles system-menu items by position, then breaks so the default procedure still carries
      // out the command.
      if ((wparam & 0xFFF0) == SC_MINIMIZE) {
        set_menu_item(window, 0, true);
        set_menu_item(window, 3, false);
      } else if ((wparam & 0xFFF0) == SC_RESTORE) {
        set_menu_item(window, 0, false);
        set_menu_item(window, 3, true);
      }
      break;
    case WM_LBUTTONUP:
      // The playback loop compares this count with its own last seen value, so clicks are never
      // taken out of a queue.
      ++g.left_clicks;
      return 0;
    case WM_RBUTTONUP:
      return 0;
    case WM_PALETTECHANGED:
      // Ignores the notice caused by this window's own realisation, so that realising does not
      // trigger itself again.
      if (reinterpret_cast<HWND>(wparam) == window) return 0;
      return realize_palette(window);
    case WM_QUERYNEWPALETTE:
      return realize_palette(window);
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void window_styles(const PlayerOptions& o, DWORD* style, DWORD* ex_style) {
  const DWORD base = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  switch (o.window_style) {
    case PLAYER_STYLE_THIN_BORDER: *style = base | WS_CAPTION; *ex_style = 0; break;
    case PLAYER_STYLE_NO_CAPTION_THIN: *style = base | WS_BORDER; *ex_style = 0; break;
    case PLAYER_STYLE_NO_CAPTION: *style = base; *ex_style = WS_EX_DLGMODALFRAME; break;
    case PLAYER_STYLE_NOTHING: *style = base; *ex_style = 0; break;
    // The default style has both a caption and a dialog frame.
    default: *style = base | WS_CAPTION; *ex_style = WS_EX_DLGMODALFRAME; break;
  }
  if (o.topmost) *ex_style |= WS_EX_TOPMOST;
}

bool register_class() {
  PlayerState& g = g_player;
  if (g.class_registered) return true;
  const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g.instance)) & 0xFFFF;
  std::memcpy(g.class_name, "ZLTDW", 5);
  // Each nibble of the low 16 bits becomes 'A' to 'P', highest nibble first; for example, 0x1234
  // gives "ZLTDWBCDE". The nine letters and the terminator fill the 10-byte array.
  for (int i = 0; i < 4; ++i) g.class_name[5 + i] = static_cast<char>('A' + ((low >> (12 - 4 * i)) & 0xF));
  g.class_name[9] = '\0';
  if (!g.class_cursor) g.class_cursor = LoadCursor(nullptr, IDC_ARROW);
  if (g.options.blank_cursor) {
    // The cursor is fixed when the class is registered, and a blank cursor that cannot be loaded
    // leaves the arrow in place.
    if (HCURSOR blank = LoadCursorA(g.instance, MAKEINTRESOURCEA(kBlankCursorId))) g.class_cursor = blank;
  }
  WNDCLASSA wc = {};
  wc.style = 0;
  wc.lpfnWndProc = window_procedure;
  wc.hInstance = g.instance;
  wc.hIcon = g.icon;
  wc.hCursor = g.class_cursor;
  wc.hbrBackground = nullptr;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = g.class_name;
  g.class_registered = RegisterClassA(&wc) != 0;
  return g.class_registered;
}

uint32_t screen_request(const PlayerOptions& o) {
  // Only these three flags from screen_flags pass to the screen code, together with the screen
  // type.
  return static_cast<uint32_t>(o.screen_type) |
         (o.screen_flags & (VEXIL_SCREEN_NO_DIRECTDRAW | VEXIL_SCREEN_SMOOTH | VEXIL_SCREEN_INTERLACE));
}

// -1: the screen's size; -k: k times the picture; written back so later files get the same size.
void resolve_stretch(int32_t* option, int32_t picture, int screen_size) {
  // Example: -2 with a 320-pixel picture becomes 640. The product is formed in 64 bits, and 0 or a
  // positive value is left as it is.
  if (*option == -1) *option = screen_size;
  else if (*option < 0) *option = static_cast<int32_t>(static_cast<int64_t>(-*option) * picture);
}

void place_window() {
  PlayerState& g = g_player;
  VexilScreen* s = g.screen;
  int x = g.options.window_x, y = g.options.window_y;
  // A value of -1 centres the client area: on a 1024-wide display with out_width 640 and
  // client_left 3, x is 192 - 3 = 189.
  if (x == -1) x = (GetSystemMetrics(SM_CXSCREEN) - s->out_width) / 2 - g.client_left;
  if (y == -1) y = (GetSystemMetrics(SM_CYSCREEN) - s->out_height) / 2 - g.client_top;
  MoveWindow(g.window, x, y, s->out_width + g.extra_width, s->out_height + g.extra_height, TRUE);
  // A wParam of 1 asks for the whole frame to be redrawn at its new size.
  SendMessageA(g.window, WM_NCPAINT, 1, 0);
}

// Always returns false, so that callers can return its result; any window is left as it is.
bool fail_open() {
  PlayerState& g = g_player;
  VexilScreenClose(g.screen);
  g.screen = nullptr;
  if (g.icon) DestroyIcon(g.icon);
  g.icon = nullptr;
  return false;
}

void clear_frame_memory(VexilScreen* s) {
  if (!s->frame_memory || s->rect_mode == VEXIL_RECTS_NONE) return;
  // Clears row by row through pitch, touching only width bytes per row so the padding is left
  // alone.
  for (int32_t row = 0; row < s->height; ++row) {
    std::memset(s->frame_memory + static_cast<size_t>(row) * s->pitch, 0, static_cast<size_t>(s->width));
  }
}

}  // namespace

HWND player_box_owner() { return g_player.window ? g_player.window : g_player.host; }

bool player_take_key(uint8_t* code) {
  PlayerState& g = g_player;
  if (g.key_count == 0) return false;
  *code = g.keys[0];
  // Moves the remaining keys down one place; with at most 64 bytes, this is cheap.
  std::memmove(g.keys, g.keys + 1, static_cast<size_t>(g.key_count - 1));
  --g.key_count;
  return true;
}

void player_clear_screen(VexilScreen* s) {
  clear_frame_memory(s);
  VexilScreenBlit(s, nullptr, 0, 0, 0, 0, s->width, s->height);
}

bool player_open_window_and_screen(int32_t w, int32_t h) {
  PlayerState& g = g_player;
  PlayerOptions& o = g.options;
  const uint32_t request = screen_request(o);
  // The stretch is resolved before either branch, so the first file's resolved size carries over
  // to later files.
  resolve_stretch(&o.stretch_width, w, GetSystemMetrics(SM_CXSCREEN));
  resolve_stretch(&o.stretch_height, h, GetSystemMetrics(SM_CYSCREEN));

  if (g.window) {
    // A screen at least as large as the picture is reused, not reopened; keep_screen also skips
    // the clear.
    if (g.screen && g.screen->width >= w && g.screen->height >= h) {
      if (!o.keep_screen) player_clear_screen(g.screen);
      UpdateWindow(g.window);
      return true;
    }
    VexilScreenClose(g.screen);
    g.screen = VexilScreenOpen(g.window, request, w, h, o.stretch_width, o.stretch_height);
    if (!g.screen) return fail_open();
    place_window();
    UpdateWindow(g.window);
    return true;
  }

  // The icon must exist before register_class, which stores it in the class.
  if (!g.icon) g.icon = LoadIconA(g.instance, MAKEINTRESOURCEA(kIconId));
  if (!register_class()) return fail_open();
  DWORD style = 0, ex_style = 0;
  window_styles(o, &style, &ex_style);
  // The window is owned by the host, if any. The fixed 320x240 at 0,0 is what the frame
  // measurements below rely on.
  g.window = CreateWindowExA(ex_style, g.class_name, PLAYER_TITLE, style, 0, 0, 320, 240, g.host, nullptr,
                             g.instance, nullptr);
  if (!g.window) return fail_open();
  set_menu_item(g.window, 0, false);
  set_menu_item(g.window, 2, false);
  set_menu_item(g.window, 4, false);
  set_menu_item(g.window, 1, true);
  set_menu_item(g.window, 3, true);

  POINT origin = {0, 0};
  ClientToScreen(g.window, &origin);
  RECT client = {};
  GetClientRect(g.window, &client);
  g.client_left = origin.x;
  g.client_top = origin.y;
  // The frame size is the outer size minus the client size, for example 320 - 314 = 6.
  g.extra_width = 320 - client.right;
  g.extra_height = 240 - client.bottom;

  VexilScreenClose(g.screen);  // the screen of a window destroyed behind the player's back
  g.screen = VexilScreenOpen(g.window, request, w, h, o.stretch_width, o.stretch_height);
  if (!g.screen) {
    DestroyWindow(g.window);
    g.window = nullptr;
    // WM_DESTROY posted a WM_QUIT; left in the queue it would close the error box at once.
    MSG quit;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return fail_open();
  }
  // A full-screen screen skips the placing and showing below.
  if (g.screen->full_screen) return true;  // the screen code has minimised the window
  place_window();
  ShowWindow(g.window, SW_SHOW);
  SetForegroundWindow(g.window);
  SetActiveWindow(g.window);
  SetFocus(g.window);
  return true;
}

void player_pump_messages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit the window's destruction posted means the window is gone. A quit posted to this
      // thread by anyone else leaves a living window, which must not be forgotten (the next file would
      // open a second one).
      if (g_player.window && !IsWindow(g_player.window)) g_player.window = nullptr;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void player_close_window() {
  PlayerState& g = g_player;
  if (g.window) {
    DestroyWindow(g.window);
    MSG msg;
    // Dispatch until the WM_QUIT that WM_DESTROY posted; a bounded wait so a lost quit cannot hang us.
    for (;;) {
      if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Waits up to one second for any input. If none arrives in that time, the loop stops
        // without having seen the quit.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT) == WAIT_TIMEOUT) break;
        continue;
      }
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    g.window = nullptr;
  }
  // The icon is destroyed only once the window is gone; the class itself is unregistered
  // separately, by player_unregister_class.
  if (g.icon) DestroyIcon(g.icon);
  g.icon = nullptr;
}

void player_unregister_class() {
  PlayerState& g = g_player;
  if (g.class_registered) UnregisterClassA(g.class_name, g.instance);
  // The flag is cleared even when unregistering fails.
  g.class_registered = false;
}
