// The work dialog: its worker on a second thread, the end by the worker's result (close or " - Done!"),
// commands, the question and message boxes, placement on the owner, the timer and the filter.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/wine/box_watcher.h"
#include "util/status.h"

namespace {

HINSTANCE self() { return GetModuleHandleA(nullptr); }

std::string text_of(HWND window) {
  char text[300] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// What a test's worker does and what it saw. Workers read their script through the user value.
struct Script {
  int32_t result = 0;
  DWORD worker_thread = 0;
  HWND dialog = nullptr;
  bool dialog_visible = false;
  RECT dialog_rect = {};
  // Optional extra work run on the worker thread before returning.
  void (*work)(Script*) = nullptr;
  int32_t answer = -1;
  uint32_t style = 0;
  std::vector<uint32_t> commands;  // commands seen by the command callback
};

int32_t VEXIL_API scripted_worker(intptr_t user, ZLTWindow dialog) {
  auto* script = reinterpret_cast<Script*>(user);
  script->worker_thread = GetCurrentThreadId();
  script->dialog = dialog;
  script->dialog_visible = IsWindowVisible(dialog) != 0;
  GetWindowRect(dialog, &script->dialog_rect);
  if (script->work) script->work(script);
  return script->result;
}

Script* g_script = nullptr;
// Commands destroy the dialog except cancelling while the worker runs.
int32_t VEXIL_API record_command(uint32_t command, ZLTWindow dialog) {
  if (g_script) g_script->commands.push_back(command);
  return 0;
}

// Closes a dialog left open (worker result 0) once its caption says it is done; gives up after 10 s.
class DoneCloser {
 public:
  DoneCloser()
      : automation_([this] {
          for (int i = 0; i < 500 && !stop_; ++i) {
            HWND dialog = FindWindowA("ZLTClass", nullptr);
            const std::string caption = dialog ? text_of(dialog) : "";
            if (caption.size() > 8 && caption.compare(caption.size() - 8, 8, " - Done!") == 0) {
              caption_ = caption;
              button_ = text_of(GetDlgItem(dialog, IDCANCEL));
              PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
              return;
            }
            Sleep(20);
          }
          if (HWND dialog = FindWindowA("ZLTClass", nullptr)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }) {}
  ~DoneCloser() { stop_ = true; }
  std::string caption_;
  std::string button_;

 private:
  std::atomic<bool> stop_{false};
  Automation automation_;
};

int32_t run(Script* script, HWND owner = nullptr, int32_t auto_close = 0) {
  g_script = script;
  const int32_t result =
      ZLTDialogInit(self(), owner, reinterpret_cast<intptr_t>(script), SW_SHOWNORMAL, auto_close, scripted_worker,
                    record_command);
  g_script = nullptr;
  return result;
}

TEST(WorkDialog, NonzeroResultClosesTheDialogAndIsReturned) {
  Script script;
  script.result = 42;
  EXPECT_EQ(run(&script), 42);
  EXPECT_NE(script.worker_thread, 0u);
  EXPECT_NE(script.worker_thread, GetCurrentThreadId()) << "the worker runs on a second thread";
  EXPECT_TRUE(script.dialog_visible);
  EXPECT_FALSE(IsWindow(script.dialog));
  EXPECT_TRUE(script.commands.empty());
}

TEST(WorkDialog, ZeroResultLeavesItOpenAsDone) {
  Script script;
  script.result = 0;
  DoneCloser closer;
  EXPECT_EQ(run(&script), 0);
  EXPECT_EQ(closer.caption_, "Work - Done!");
  EXPECT_EQ(closer.button_, "&Done");
  EXPECT_EQ(script.commands, (std::vector<uint32_t>{IDCANCEL}));
  EXPECT_FALSE(IsWindow(script.dialog));
}

TEST(WorkDialog, AutoCloseEndsItEvenForAZeroResult) {
  Script script;
  script.result = 0;
  Automation guard([&] {
    for (int i = 0; i < 500 && !script.dialog; ++i) Sleep(20);
    for (int i = 0; i < 250 && IsWindow(script.dialog); ++i) Sleep(20);
    if (IsWindow(script.dialog)) PostMessageA(script.dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(run(&script, nullptr, 1), 0);
  EXPECT_TRUE(script.commands.empty()) << "closed by itself, not by the guard";
}

// Closing while the worker runs only tells the command callback; the dialog stays.
TEST(WorkDialog, CloseWhileWorkingAsksTheCommandCallback) {
  Script script;
  script.result = 7;
  script.work = [](Script* s) {
    SendMessageA(s->dialog, WM_CLOSE, 0, 0);
    s->dialog_visible = IsWindow(s->dialog) != 0;
  };
  EXPECT_EQ(run(&script), 7);
  EXPECT_EQ(script.commands, (std::vector<uint32_t>{IDCANCEL}));
  EXPECT_TRUE(script.dialog_visible) << "the dialog survived the close request";
}

TEST(WorkDialog, AskShowsTheButtonsAndDefaultOfTheStyle) {
  const struct {
    uint32_t style;
    std::vector<int> buttons;
    int default_button;
    int answer;
    int32_t result;
  } cases[] = {
      {0x20, {IDCANCEL, IDYES, IDNO}, IDNO, IDYES, 1},
      {0x22, {IDCANCEL, IDYES, IDNO}, IDCANCEL, IDCANCEL, 2},
      {0x21, {IDCANCEL, IDYES, IDNO}, IDYES, IDNO, 0},
      {0x00, {IDYES, IDNO}, IDNO, IDNO, 0},
      {0x01, {IDYES, IDNO}, IDYES, IDYES, 1},
      {0x40, {IDYES, IDNO}, IDNO, IDYES, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Script script;
    script.result = 1;
    script.style = c.style;
    script.work = [](Script* s) { s->answer = ZLTDialogAsk("Replace the file?", s->style); };
    BoxWatcher boxes({c.answer});
    EXPECT_EQ(run(&script), 1);
    EXPECT_EQ(script.answer, c.result);
    const std::vector<SeenBox> seen = boxes.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Replace the file?");
    EXPECT_EQ(seen[0].caption, "Work");
    EXPECT_EQ(seen[0].buttons, c.buttons);
    EXPECT_EQ(seen[0].default_button, c.default_button);
    EXPECT_EQ(seen[0].owner, script.dialog);
  }
}

TEST(WorkDialog, MessageShowsOkOrOkCancel) {
  const struct {
    uint32_t style;
    std::vector<int> buttons;
    int default_button;
    int answer;
    int32_t result;
  } cases[] = {
      {0x00, {IDOK}, IDOK, IDOK, 0},
      {0x20, {IDOK, IDCANCEL}, IDOK, IDCANCEL, 2},
      {0x22, {IDOK, IDCANCEL}, IDCANCEL, IDOK, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Script script;
    script.result = 1;
    script.style = c.style;
    script.work = [](Script* s) { s->answer = ZLTDialogMessage("Ready.", s->style); };
    BoxWatcher boxes({c.answer});
    EXPECT_EQ(run(&script), 1);
    EXPECT_EQ(script.answer, c.result);
    const std::vector<SeenBox> seen = boxes.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Work");
    EXPECT_EQ(seen[0].buttons, c.buttons);
    EXPECT_EQ(seen[0].default_button, c.default_button);
  }
}

LRESULT CALLBACK plain_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}

// Centred vertically on the owner; horizontally centred on a wide owner, else overlapping its right
// edge by 20 pixels; pulled back onto the screen on the right and at the bottom.
TEST(WorkDialog, PlacedOnTheOwner) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = plain_proc;
  wc.hInstance = self();
  wc.lpszClassName = "WorkDialogTestOwner";
  RegisterClassA(&wc);
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  // The dialog's size, from a first run without an owner.
  Script probe;
  probe.result = 1;
  ASSERT_EQ(run(&probe), 1);
  const int width = probe.dialog_rect.right - probe.dialog_rect.left;
  const int height = probe.dialog_rect.bottom - probe.dialog_rect.top;
  ASSERT_GT(width, 0);

  const struct {
    const char* name;
    int x, y, w, h;
    int expect_x, expect_y;
  } cases[] = {
      {"wide owner", 50, 40, width * 2, 300, 50 + (width * 2 - width) / 2, 40 + (300 - height) / 2},
      {"narrow owner", 50, 40, width, 300, 50 + width - 20, 40 + (300 - height) / 2},
      {"off the right and bottom", screen_width - width, screen_height - 100, width, 300, screen_width - width,
       screen_height - height},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND owner = CreateWindowExA(0, "WorkDialogTestOwner", "owner", WS_POPUP | WS_VISIBLE, c.x, c.y, c.w, c.h,
                                 nullptr, nullptr, self(), nullptr);
    ASSERT_NE(owner, nullptr);
    Script script;
    script.result = 1;
    EXPECT_EQ(run(&script, owner), 1);
    EXPECT_EQ(script.dialog_rect.left, c.expect_x);
    EXPECT_EQ(script.dialog_rect.top, c.expect_y);
    DestroyWindow(owner);
  }
  UnregisterClassA("WorkDialogTestOwner", self());
}

// The filter sees the dialog's messages first; from it (on the dialog's thread) the timer is started.
std::atomic<int> g_ticks{0};
void VEXIL_API count_tick(ZLTWindow) { ++g_ticks; }
int32_t VEXIL_API test_filter(ZLTWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == WM_APP + 1) return static_cast<int32_t>(ZLTDialogSetTimer(count_tick, 10) ? 5 : 6);
  if (message == WM_APP + 2) return 77;
  return 0;
}

TEST(WorkDialog, FilterSeesMessagesFirstAndTimerTicks) {
  g_ticks = 0;
  EXPECT_EQ(ZLTDialogSetFilter(test_filter), test_filter);
  Script script;
  script.result = 1;
  script.work = [](Script* s) {
    s->answer = static_cast<int32_t>(SendMessageA(s->dialog, WM_APP + 2, 0, 0));
    s->style = static_cast<uint32_t>(SendMessageA(s->dialog, WM_APP + 1, 0, 0));
    for (int i = 0; i < 500 && g_ticks < 3; ++i) Sleep(10);
  };
  EXPECT_EQ(run(&script), 1);
  ZLTDialogSetFilter(nullptr);
  EXPECT_EQ(script.answer, 77);
  EXPECT_EQ(script.style, 5u) << "the timer started";
  EXPECT_GE(g_ticks.load(), 3);
}

// A command callback that keeps the dialog on cancel (it answers for the work) must not keep the
// finished dialog: closing it then ends it without asking the callback.
int32_t VEXIL_API keep_on_cancel(uint32_t command, ZLTWindow) {
  if (g_script) g_script->commands.push_back(command);
  return command == IDCANCEL ? 1 : 0;
}

TEST(WorkDialog, TheFinishedDialogClosesEvenWhenTheCallbackKeepsItOnCancel) {
  Script script;
  script.result = 0;
  Automation closer([&] {
    for (int i = 0; i < 500; ++i) {
      HWND dialog = FindWindowA("ZLTClass", nullptr);
      const std::string caption = dialog ? text_of(dialog) : "";
      if (caption == "Work - Done!") {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        for (int j = 0; j < 100 && IsWindow(dialog); ++j) Sleep(20);
        // Still there: end the run the way the callback allows, so the test does not hang.
        if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(20);
    }
  });
  g_script = &script;
  EXPECT_EQ(ZLTDialogInit(self(), nullptr, reinterpret_cast<intptr_t>(&script), SW_SHOWNORMAL, 0, scripted_worker,
                          keep_on_cancel),
            0);
  g_script = nullptr;
  EXPECT_TRUE(script.commands.empty()) << "the close went to the callback (first command "
                                       << (script.commands.empty() ? 0 : script.commands[0]) << ")";
}

// After a run there is no dialog: a box names no dialog's caption and is owned by the owner window, and
// the timer cannot be started.
TEST(WorkDialog, AfterTheRunBoxesHaveNoDialogCaptionAndTheTimerFails) {
  Script script;
  script.result = 1;
  ASSERT_EQ(run(&script), 1);
  EXPECT_EQ(ZLTDialogSetTimer(count_tick, 10), 0u);
  BoxWatcher boxes({IDOK, IDYES});
  EXPECT_EQ(ZLTDialogMessage("Finished.", 0), 0);
  EXPECT_EQ(ZLTDialogAsk("Again?", 1), 1);
  const std::vector<SeenBox> seen = boxes.seen();
  ASSERT_EQ(seen.size(), 2u);
  for (const SeenBox& box : seen) {
    EXPECT_EQ(box.caption, "") << box.text;
    EXPECT_EQ(box.owner, nullptr) << box.text;
  }
}

// An instance without the "ZLTDialog" template: the user is told, and the result is 0.
TEST(WorkDialog, MissingTemplateIsReported) {
  Script script;
  script.result = 9;
  BoxWatcher boxes({IDOK});
  EXPECT_EQ(ZLTDialogInit(GetModuleHandleA("user32.dll"), nullptr, reinterpret_cast<intptr_t>(&script),
                          SW_SHOWNORMAL, 0, scripted_worker, record_command),
            0);
  EXPECT_EQ(script.worker_thread, 0u) << "no worker without a dialog";
  const std::vector<SeenBox> seen = boxes.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Couldn't create window.");
}

}  // namespace
