// Test helper: plays one damaged movie in VexilPly and tells how the player ended: by itself, after
// being asked to quit, by a crash, or not at all (hung). Error boxes are answered; the built-in clip
// that follows a file is skipped with Esc. A player that ends without having shown an error box or the
// built-in clip died: a process killed by a fault outside its Windows code may still report exit code 0.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tools/winbox/msgbox_win32.h"
#include "wine/player_process.h"

namespace wine_test {

struct DamagedRun {
  enum Outcome { kEnded, kQuitWhenAsked, kCrashed, kHung, kNotStarted, kDied } outcome = kNotStarted;
  DWORD exit_code = 0;
  std::vector<std::string> boxes;  // texts of the message boxes the player showed
  std::string describe() const {
    static const char* const names[] = {
        "ended", "quit when asked", "crashed",
        "hung",  "not started",     "died (ended without an error box or the built-in clip)"};
    std::string text = names[outcome];
    if (outcome == kCrashed) text += " (exit code " + std::to_string(exit_code) + ")";
    for (const std::string& b : boxes) text += " [box: " + b + "]";
    return text;
  }
  // Ended by itself; a movie that by its header plays for hours may need to be asked.
  bool ok(bool slow_movie) const { return outcome == kEnded || (slow_movie && outcome == kQuitWhenAsked); }
};

namespace detail {

// Answers a waiting box of the player; true when there was one.
inline bool answer_box(DWORD pid, DamagedRun* run) {
  HWND box = msgbox_find(pid);
  if (!box) return false;
  std::string caption, text;
  msgbox_read(box, &caption, &text);
  msgbox_answer(box, IDOK);
  run->boxes.push_back(text);
  const DWORD start = GetTickCount();
  while (IsWindow(box) && IsWindowVisible(box) && GetTickCount() - start < 3000) pump_for(10);
  return true;
}

inline BOOL CALLBACK post_quit(HWND w, LPARAM l) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == static_cast<DWORD>(l)) {
    PostMessageA(w, WM_CHAR, 27, 1);
    PostMessageA(w, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

}  // namespace detail

// Plays movie (a path) in dir with exe. The player may take 15 s to end by itself (the built-in clip is
// skipped as soon as it shows), 3 s for a slow movie that will not; then it is asked to quit and gets
// 10 s more before it counts as hung and is killed.
inline DamagedRun play_damaged(const std::string& exe, const std::string& movie, const std::string& dir,
                               bool slow_movie) {
  const DWORD play_ms = slow_movie ? 3000 : 15000, quit_ms = 10000;
  DamagedRun run;
  PlayerProcess player(exe, "\"" + movie + "\"", dir);
  if (!player.started()) return run;
  const DWORD pid = player.pid();
  bool saw_clip = false;
  auto finished = [&](DamagedRun::Outcome how) {
    run.exit_code = player.exit_code();
    run.outcome = run.exit_code != 0                                            ? DamagedRun::kCrashed
                  : how == DamagedRun::kEnded && !saw_clip && run.boxes.empty() ? DamagedRun::kDied
                                                                                : how;
    return run;
  };
  DWORD start = GetTickCount();
  DWORD last_escape = 0;
  while (GetTickCount() - start < play_ms) {
    if (player.exited(0)) return finished(DamagedRun::kEnded);
    detail::answer_box(pid, &run);
    WindowSearch search = {pid, nullptr};
    EnumWindows(find_player_window, reinterpret_cast<LPARAM>(&search));
    RECT client = {};
    if (search.found && GetClientRect(search.found, &client) && client.right == 208 && client.bottom == 200 &&
        GetTickCount() - last_escape > 1000) {
      saw_clip = true;
      PostMessageA(search.found, WM_CHAR, 27, 1);  // the built-in clip: nothing to test there
      last_escape = GetTickCount();
    }
    pump_for(30);
  }
  start = GetTickCount();
  while (GetTickCount() - start < quit_ms) {
    if (player.exited(0)) return finished(DamagedRun::kQuitWhenAsked);
    detail::answer_box(pid, &run);
    EnumWindows(detail::post_quit, static_cast<LPARAM>(pid));
    pump_for(300);
  }
  if (player.exited(0)) return finished(DamagedRun::kQuitWhenAsked);
  run.outcome = DamagedRun::kHung;  // the PlayerProcess destructor kills it
  return run;
}

}  // namespace wine_test
