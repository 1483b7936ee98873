// The QuickTime input's hidden idle window (found by its class with FindWindow) and the message pump of
// its reading calls, against the fake platform.
#include <windows.h>

#include <gtest/gtest.h>

#include "media/quicktime/quicktime.h"
#include "support/qt_fake.h"

namespace {

int g_seen = 0;
WNDPROC g_old = nullptr;
LRESULT CALLBACK counting(HWND w, UINT m, WPARAM a, LPARAM b) {
  if (m == WM_USER + 7) ++g_seen;
  return CallWindowProcA(g_old, w, m, a, b);
}

TEST(QuickTimeIdle, HiddenWindowLivesFromStartToShutdown) {
  ZLTQTShutdown();
  qt_fake::clear();
  qt_platform_set(qt_fake::platform());
  qt_fake::Movie m;
  m.duration = 40;
  m.tracks.push_back(qt_fake::video_track(4, 10));
  qt_fake::add_movie("idle.mov", m);
  EXPECT_EQ(nullptr, FindWindowA("ZLTQTIDLE", nullptr));
  QTFILE* q = QTFileOpen("idle.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  HWND idle = FindWindowA("ZLTQTIDLE", nullptr);
  ASSERT_NE(nullptr, idle);
  EXPECT_FALSE(IsWindowVisible(idle));
  RECT r;
  GetWindowRect(idle, &r);
  EXPECT_EQ(32, r.left);
  EXPECT_EQ(32, r.top);
  EXPECT_EQ(32, r.right - r.left);
  EXPECT_EQ(32, r.bottom - r.top);
  const LONG_PTR style = GetWindowLongPtrA(idle, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_CAPTION);

  // Reading a frame dispatches the thread's pending messages, and leaves a quit message for the caller.
  g_old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(idle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting)));
  PostMessageA(idle, WM_USER + 7, 0, 0);
  PostMessageA(idle, WM_USER + 7, 0, 0);
  PostQuitMessage(3);
  QTFileGet(q);
  EXPECT_EQ(2, g_seen);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(3u, msg.wParam);
  SetWindowLongPtrA(idle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_old));
  QTFileClose(q);

  // The window outlives the handles and goes with the shutdown; a new start makes it again.
  EXPECT_NE(nullptr, FindWindowA("ZLTQTIDLE", nullptr));
  ZLTQTShutdown();
  EXPECT_EQ(nullptr, FindWindowA("ZLTQTIDLE", nullptr));
  q = QTFileOpen("idle.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  EXPECT_NE(nullptr, FindWindowA("ZLTQTIDLE", nullptr));
  QTFileClose(q);
  ZLTQTShutdown();
  qt_platform_set(nullptr);
}

}  // namespace
