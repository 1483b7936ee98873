// Answers this process's own message boxes from a second thread, recording what each box showed.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/winbox/msgbox_win32.h"

// What one message box showed before it was answered.
struct SeenBox {
  std::string caption;
  std::string text;
  int default_button = 0;           // the button with the default-push style, 0 when none
  std::vector<int> buttons;         // IDOK..IDNO present, in identifier order
  HWND owner = nullptr;
};

// While alive, answers the boxes of this process in order with the given buttons; boxes beyond the
// list get No, Cancel or OK (the first the box has), so that a wrong extra box never hangs a test.
class BoxWatcher {
 public:
  explicit BoxWatcher(std::vector<int> answers) : answers_(std::move(answers)) {
    thread_ = std::thread([this] { run(); });
  }
  ~BoxWatcher() {
    stop_ = true;
    thread_.join();
  }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  std::vector<SeenBox> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
  }
  // Waits up to timeout_ms until n boxes were answered.
  bool wait_for(size_t n, DWORD timeout_ms) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 10) {
      if (count() >= n) return true;
      Sleep(10);
    }
    return count() >= n;
  }

 private:
  void run() {
    const DWORD pid = GetCurrentProcessId();
    HWND last = nullptr;
    while (!stop_) {
      HWND box = msgbox_find(pid);
      if (!box || box == last) {
        if (box != last) last = nullptr;
        Sleep(20);
        continue;
      }
      Sleep(100);  // let the box finish its initialisation
      SeenBox record;
      msgbox_read(box, &record.caption, &record.text);
      // The default button is the one drawn as default (Wine's boxes answer DM_GETDEFID with IDOK).
      for (int id = IDOK; id <= IDNO; ++id) {
        HWND button = GetDlgItem(box, id);
        if (!button) continue;
        record.buttons.push_back(id);
        if ((GetWindowLongA(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) record.default_button = id;
      }
      record.owner = GetWindow(box, GW_OWNER);
      int answer = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (seen_.size() < answers_.size()) answer = answers_[seen_.size()];
        seen_.push_back(record);
      }
      if (!answer) {
        for (int id : {IDNO, IDCANCEL, IDOK}) {
          if (GetDlgItem(box, id)) {
            answer = id;
            break;
          }
        }
      }
      msgbox_answer(box, answer ? answer : IDOK);
      last = box;
      for (int i = 0; i < 100 && IsWindow(box) && !stop_; ++i) Sleep(20);
    }
  }

  std::vector<int> answers_;
  std::mutex mutex_;
  std::vector<SeenBox> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs fn on a second thread for the lifetime of the object.
class Automation {
 public:
  template <typename Fn>
  explicit Automation(Fn fn) : thread_(fn) {}
  ~Automation() { thread_.join(); }
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

 private:
  std::thread thread_;
};
