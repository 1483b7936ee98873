// The status window as a user and its owner see it: showing, geometry, the cancel question, waiting
// for "&Done", minimise/restore and the closing report to the owner window.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/wine/box_watcher.h"
#include "util/status.h"

namespace {

// The test's main window: records the status window's messages to its owner.
struct OwnerLog {
  // Each field is filled by owner_proc: restore notices, the text of each closing report, the
  // wParam it came with (the status window) and its cbData.
  int restored = 0;  // message 0x900
  std::vector<std::string> reports;
  std::vector<HWND> report_senders;
  std::vector<DWORD> report_sizes;
};
// A plain window procedure has nowhere else to record, so the log is global and is reset in SetUp
// and in each looping case.
OwnerLog g_owner_log;

// Only WM_COPYDATA carrying STATUS_COPYDATA_ID is recorded and answered with 1; any other copy
// data goes to DefWindowProcA. lpData is read as a terminated string, and its length is checked
// separately through cbData.
LRESULT CALLBACK owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == STATUS_MSG_RESTORED) {
    ++g_owner_log.restored;
    return 0;
  }
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data->dwData == STATUS_COPYDATA_ID) {
      g_owner_log.reports.emplace_back(static_cast<const char*>(data->lpData));
      g_owner_log.report_senders.push_back(reinterpret_cast<HWND>(wparam));
      g_owner_log.report_sizes.push_back(data->cbData);
      return 1;
    }
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

int g_cancel_calls = 0;
// Counts calls to the cancel callback; g_cancel_calls is reset in SetUp.
void VEXIL_API count_cancel() { ++g_cancel_calls; }

HINSTANCE self() { return GetModuleHandleA(nullptr); }

// The buffer keeps at most 63 characters of the class name, which covers the 13 of the status
// classes.
std::string class_name_of(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string text_of(HWND window) {
  char text[256] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// Takes the first Button child of the status window; the tests use it as the Cancel/Done button.
HWND button_of(HWND status) { return FindWindowExA(status, nullptr, "Button", nullptr); }

// Pumps the status window's messages (on this, its thread) until done() or the timeout.
template <typename Done>
bool pump_until(Done done, DWORD timeout_ms) {
  // StatusCheck runs the status window's messages every 10 ms. After the timeout, one more check
  // and test catch a condition that became true during the last sleep. With a done() that is
  // always false, it simply pumps for timeout_ms.
  for (DWORD waited = 0; waited < timeout_ms; waited += 10) {
    StatusCheck();
    if (done()) return true;
    Sleep(10);
  }
  StatusCheck();
  return done();
}

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_owner_log = OwnerLog();
    g_cancel_calls = 0;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = owner_proc;
    wc.hInstance = self();
    wc.lpszClassName = "StatusTestOwner";
    RegisterClassA(&wc);
    owner_ = CreateWindowExA(0, "StatusTestOwner", "owner", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                             nullptr, self(), nullptr);
    ASSERT_NE(owner_, nullptr);
    // The third argument is the never-wait setting; 0 lets StatusClose(1) wait for the user.
    StatusInit(self(), owner_, 0);
  }
  void TearDown() override {
    // Closes any window a test left open without waiting, while the owner still exists to receive
    // the report.
    StatusClose(0);
    DestroyWindow(owner_);
    // Unregistering lets the next SetUp register the owner class again.
    UnregisterClassA("StatusTestOwner", self());
  }
  // Opens and shows the status window; returns it.
  HWND open_shown(const char* title, const char* second, const char* progress) {
    if (!StatusOpen(title, second, count_cancel)) return nullptr;
    StatusSet(progress);
    // While the status window is hidden, StatusGetHWND returns the owner, so a null result means
    // opening or showing failed.
    return StatusGetHWND() == owner_ ? nullptr : StatusGetHWND();
  }

  HWND owner_ = nullptr;
};

TEST_F(StatusTest, SetBeforeOpenDoesNothing) {
  StatusSet("too early");
  EXPECT_EQ(StatusCheck(), 0);
  EXPECT_EQ(StatusGetHWND(), owner_);
  // The process image is aligned to 64 KB, so the low 16 bits of the instance are zero and the
  // class name ends in AAAA.
  EXPECT_EQ(FindWindowA("ZLTSTATUSAAAA", nullptr), nullptr);
}

TEST_F(StatusTest, OpensHiddenAndTheFirstSetShowsItWithItsGeometry) {
  ASSERT_EQ(StatusOpen("Converting", "frames.flc", count_cancel), 1);
  EXPECT_EQ(StatusGetHWND(), owner_) << "hidden until the first StatusSet";
  StatusSet("Frame 1");
  HWND status = StatusGetHWND();
  ASSERT_NE(status, owner_);
  EXPECT_TRUE(IsWindowVisible(status));
  EXPECT_EQ(text_of(status), "Converting");
  // The status window has no owner window, even though StatusInit was given one.
  EXPECT_EQ(GetWindow(status, GW_OWNER), nullptr);

  // Example: with SM_CXSIZE 18 the window is 576 wide, and the button starts at 252 and is 72
  // wide.
  const int width = 32 * GetSystemMetrics(SM_CXSIZE);
  const int height = 7 * GetSystemMetrics(SM_CYCAPTION);
  RECT frame;
  GetWindowRect(status, &frame);
  EXPECT_EQ(frame.right - frame.left, width);
  EXPECT_EQ(frame.bottom - frame.top, height);
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);

  HWND button = button_of(status);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(text_of(button), "&Cancel");
  EXPECT_TRUE(GetWindowLongA(button, GWL_STYLE) & BS_DEFPUSHBUTTON);
  RECT place;
  GetWindowRect(button, &place);
  MapWindowPoints(nullptr, status, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.left, width * 7 / 16);
  EXPECT_EQ(place.top, height * 8 / 21);
  EXPECT_EQ(place.right - place.left, width / 8);
  EXPECT_EQ(place.bottom - place.top, height / 5);
}

// The class name carries the low 16 bits of the instance handle as letters 'A' + hex digit.
TEST_F(StatusTest, ClassNameFollowsTheInstanceHandle) {
  const struct {
    uintptr_t low;
    const char* name;
  } cases[] = {{0x0000, "ZLTSTATUSAAAA"}, {0x1234, "ZLTSTATUSBCDE"}, {0xABCD, "ZLTSTATUSKLMN"},
               {0xF00F, "ZLTSTATUSPAAP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the real handle's upper bits and replaces the low 16. Each digit maps to 'A' plus its
    // value, so 0xABCD gives K, L, M, N.
    auto* instance = reinterpret_cast<HINSTANCE>((reinterpret_cast<uintptr_t>(self()) & ~uintptr_t{0xFFFF}) | c.low);
    StatusInit(instance, owner_, 0);
    ASSERT_EQ(StatusOpen("Name", "", nullptr), 1);
    StatusSet("x");
    HWND status = StatusGetHWND();
    ASSERT_NE(status, owner_);
    EXPECT_EQ(class_name_of(status), c.name);
    EXPECT_EQ(StatusClose(0), 1) << "the class is unregistered";
  }
}

TEST_F(StatusTest, MinimisedWindowStaysMinimisedAndRestoreTellsTheOwner) {
  HWND status = open_shown("Minimise", "", "one");
  ASSERT_NE(status, nullptr);
  SendMessageA(status, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // The minimise may complete through queued messages, so they are pumped until the window is
  // iconic.
  pump_until([&] { return IsIconic(status) != 0; }, 5000);
  ASSERT_TRUE(IsIconic(status));
  // A new progress text does not restore a minimised window.
  StatusSet("two");
  EXPECT_TRUE(IsIconic(status));
  EXPECT_EQ(g_owner_log.restored, 0);
  SendMessageA(status, WM_SYSCOMMAND, SC_RESTORE, 0);
  // StatusCheck runs pending messages, so the restore notice reaches the owner before it is
  // counted.
  StatusCheck();
  EXPECT_EQ(g_owner_log.restored, 1);
}

// Pressing Cancel asks "Do you want to cancel?" (No is the default); the answer decides.
TEST_F(StatusTest, CancelAsksAndTheAnswerDecides) {
  const struct {
    int answer;
    int callbacks;
    const char* progress;
  } cases[] = {{IDNO, 0, "Do you want to cancel? No."}, {IDYES, 1, "Do you want to cancel? Yes."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    g_owner_log = OwnerLog();
    g_cancel_calls = 0;
    HWND status = open_shown("Encoding", "movie.vxl", "Frame 7");
    ASSERT_NE(status, nullptr);
    HWND button = button_of(status);
    {
      BoxWatcher boxes({c.answer});
      PostMessageA(button, BM_CLICK, 0, 0);
      ASSERT_TRUE(pump_until([&] { return boxes.count() >= 1; }, 10000));
      // The extra 200 ms lets the answered box close and the status window handle the answer.
      pump_until([] { return false; }, 200);
      const std::vector<SeenBox> seen = boxes.seen();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].text, "Do you want to cancel?");
      EXPECT_EQ(seen[0].caption, "Encoding");
      EXPECT_EQ(seen[0].default_button, IDNO);
      EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDYES, IDNO}));
      EXPECT_EQ(seen[0].owner, status);
    }
    // The callback runs only when the answer is Yes.
    EXPECT_EQ(g_cancel_calls, c.callbacks);
    EXPECT_TRUE(IsWindow(status)) << "the button alone never closes the window";
    if (c.answer == IDYES) {
      // Confirmed once: later requests need no confirmation, and closing the window ends it.
      BoxWatcher boxes({});
      // After a confirmed cancel, StatusDoCancel returns 1 without asking again.
      EXPECT_EQ(StatusDoCancel(), 1);
      PostMessageA(status, WM_CLOSE, 0, 0);
      EXPECT_TRUE(pump_until([&] { return !IsWindow(status); }, 5000));
      EXPECT_EQ(boxes.count(), 0u);
      EXPECT_EQ(g_cancel_calls, 1);
      // Once the window is destroyed, StatusGetHWND falls back to the owner.
      EXPECT_EQ(StatusGetHWND(), owner_);
    }
    StatusClose(0);
    if (c.answer == IDNO) {
      ASSERT_EQ(g_owner_log.reports.size(), 1u);
      // The answer is appended to the progress text, and the report carries it.
      EXPECT_EQ(g_owner_log.reports[0], std::string("Encoding - movie.vxl\r\n  ") + c.progress);
    }
  }
}

TEST_F(StatusTest, ClosingReportsTheTextsToTheOwner) {
  HWND status = open_shown("Title", "Second line", "Frame 3 of 9");
  ASSERT_NE(status, nullptr);
  StatusClose(0);
  ASSERT_EQ(g_owner_log.reports.size(), 1u);
  const std::string expected = "Title - Second line\r\n  Frame 3 of 9";
  EXPECT_EQ(g_owner_log.reports[0], expected);
  // cbData counts the terminating zero: 35 characters give 36.
  EXPECT_EQ(g_owner_log.report_sizes[0], expected.size() + 1) << "the length counts the terminator";
  EXPECT_EQ(g_owner_log.report_senders[0], status);
  EXPECT_FALSE(IsWindow(status));
}

int g_other_cancel_calls = 0;
void VEXIL_API count_other_cancel() { ++g_other_cancel_calls; }

// A second StatusOpen while the window is up fails and changes nothing of the open window: its second
// line, its cancel callback and its class stay.
TEST_F(StatusTest, ASecondOpenFailsAndLeavesTheOpenWindowAlone) {
  g_other_cancel_calls = 0;
  HWND status = open_shown("First", "first line", "Frame 1");
  ASSERT_NE(status, nullptr);
  // The failed second open must not replace the first window's callback; the click below shows
  // only the first one runs.
  EXPECT_EQ(StatusOpen("Second", "second line", count_other_cancel), 0);
  EXPECT_EQ(StatusGetHWND(), status);
  {
    BoxWatcher boxes({IDYES});
    PostMessageA(button_of(status), BM_CLICK, 0, 0);
    ASSERT_TRUE(pump_until([&] { return boxes.count() >= 1; }, 10000));
    pump_until([] { return false; }, 200);
  }
  EXPECT_EQ(g_cancel_calls, 1);
  EXPECT_EQ(g_other_cancel_calls, 0);
  StatusClose(0);
  ASSERT_EQ(g_owner_log.reports.size(), 1u);
  EXPECT_EQ(g_owner_log.reports[0], "First - first line\r\n  Do you want to cancel? Yes.");
  EXPECT_FALSE(IsWindow(status));
}

TEST_F(StatusTest, LongTextsKeepNinetyFiveCharacters) {
  const std::string second(150, 's');
  const std::string progress(150, 'p');
  HWND status = open_shown("Long", second.c_str(), progress.c_str());
  ASSERT_NE(status, nullptr);
  StatusClose(0);
  ASSERT_EQ(g_owner_log.reports.size(), 1u);
  // Each of the second line and the progress line is cut to 95 characters; the title and
  // separators are kept.
  EXPECT_EQ(g_owner_log.reports[0], "Long - " + std::string(95, 's') + "\r\n  " + std::string(95, 'p'));
}

TEST_F(StatusTest, AskAppendsTheAnswerAndHonoursTheDefault) {
  const std::string long_question(120, 'q');
  const struct {
    const char* question;
    // A default_no of 1 makes No the default button; the result is 1 for Yes and 0 for No.
    uint8_t default_no;
    int answer;
    int default_button;
    uint8_t result;
    std::string progress;
  } cases[] = {
      {"Overwrite?", 1, IDYES, IDNO, 1, "Overwrite? Yes."},
      {"Overwrite?", 0, IDNO, IDYES, 0, "Overwrite? No."},
      {long_question.c_str(), 0, IDYES, IDYES, 1, std::string(90, 'q') + " Yes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    g_owner_log = OwnerLog();
    HWND status = open_shown("Ask", "", "before");
    ASSERT_NE(status, nullptr);
    uint8_t result;
    {
      BoxWatcher boxes({c.answer});
      result = StatusAsk(c.question, c.default_no);
      const std::vector<SeenBox> seen = boxes.seen();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].caption, "Ask");
      EXPECT_EQ(seen[0].default_button, c.default_button);
    }
    EXPECT_EQ(result, c.result);
    StatusClose(0);
    ASSERT_EQ(g_owner_log.reports.size(), 1u);
    EXPECT_EQ(g_owner_log.reports[0], "Ask - \r\n  " + c.progress);
  }
}

// Message boxes belong to the visible status window, else to the owner window.
TEST_F(StatusTest, MessageIsOwnedByTheVisibleWindowElseTheOwner) {
  const struct {
    bool shown;
    uint8_t error;
  } cases[] = {{true, 0}, {false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_EQ(StatusOpen("Notice", "", nullptr), 1);
    if (c.shown) StatusSet("shown");
    HWND status = StatusGetHWND();
    int32_t result;
    {
      BoxWatcher boxes({IDOK});
      // The error flag does not change the single OK button or the owner.
      result = StatusMessage("Something happened", c.error);
      const std::vector<SeenBox> seen = boxes.seen();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].text, "Something happened");
      EXPECT_EQ(seen[0].caption, "Notice");
      EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDOK}));
      // A hidden status window cannot own the box, so the owner window does.
      EXPECT_EQ(seen[0].owner, c.shown ? status : owner_);
    }
    EXPECT_EQ(result, 0);
    StatusClose(0);
  }
}

TEST_F(StatusTest, CloseWithWaitReturnsOnlyAfterDone) {
  HWND status = open_shown("Finished", "all files", "100%");
  ASSERT_NE(status, nullptr);
  HWND button = button_of(status);
  std::atomic<bool> pressed{false};
  std::string seen_text;
  BoxWatcher boxes({});
  {
    // The helper polls the button text every 20 ms for up to 10 s. It clicks once the text reads
    // "&Done"; otherwise it closes the window so StatusClose cannot block forever.
    Automation user([&] {
      for (int i = 0; i < 500 && seen_text != "&Done"; ++i) {
        Sleep(20);
        seen_text = text_of(button);
      }
      pressed = true;
      if (seen_text == "&Done") PostMessageA(button, BM_CLICK, 0, 0);
      else PostMessageA(status, WM_CLOSE, 0, 0);  // do not leave the test hanging
    });
    // With 1, StatusClose relabels the button "&Done" and returns only after it is pressed.
    StatusClose(1);
    EXPECT_TRUE(pressed) << "StatusClose(1) returned before the user pressed Done";
  }
  EXPECT_EQ(seen_text, "&Done");
  EXPECT_FALSE(IsWindow(status));
  EXPECT_EQ(boxes.count(), 0u) << "Done does not ask";
  EXPECT_EQ(g_cancel_calls, 0);
}

// No wait: StatusClose(0), the never-wait setting, or a window that was never shown.
TEST_F(StatusTest, CloseDoesNotWaitWhenItNeedNot) {
  const struct {
    const char* name;
    uint8_t never_wait;
    uint32_t wait;
    bool shown;
  } cases[] = {{"wait 0", 0, 0, true}, {"never wait", 1, 1, true}, {"hidden", 0, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StatusInit(self(), owner_, c.never_wait);
    ASSERT_EQ(StatusOpen("NoWait", "", nullptr), 1);
    if (c.shown) StatusSet("shown");
    // Found by its title, because StatusGetHWND returns the owner while the window is hidden.
    HWND status = FindWindowA(nullptr, "NoWait");
    ASSERT_NE(status, nullptr);
    std::atomic<bool> closed{false};
    std::atomic<bool> rescued{false};
    {
      // After about 5 s without a return, the guard clicks the button to release a StatusClose
      // that waited, and rescued records that it did.
      Automation guard([&] {
        for (int i = 0; i < 250 && !closed; ++i) Sleep(20);
        if (!closed) {
          rescued = true;
          PostMessageA(button_of(status), BM_CLICK, 0, 0);
        }
      });
      // The never-wait setting wins over a wait of 1, and a window that was never shown is closed
      // without waiting.
      StatusClose(1 & c.wait);
      closed = true;
    }
    EXPECT_FALSE(rescued) << "StatusClose waited for the user";
    EXPECT_FALSE(IsWindow(status));
  }
}

}  // namespace
