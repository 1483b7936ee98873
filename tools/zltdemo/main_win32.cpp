// zltdemo: runs a work dialog whose worker counts frames in a status window, so that a person can see
// the library's progress interface and the Wine tests can drive it.
// Usage: zltdemo [/F<frames>] [/D<ms per frame>] [/R<result>] [/A] [/W] [/Q]
//   /F frames to count (default 60), /D milliseconds per frame (default 50), /R the worker's result
//   (default 0: the dialog stays open as done; nonzero closes it and is the exit code), /A auto-close,
//   /W the status window waits for "&Done", /Q ask a Yes/No/Cancel question when the count ends.
#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/status.h"

namespace {

constexpr int kProgressLine = 100;
constexpr int kReportLine = 101;

struct DemoOptions {
  int frames = 60;
  int delay_ms = 50;
  int32_t result = 0;
  int32_t auto_close = 0;
  bool wait_done = false;
  bool ask = false;
};

DemoOptions g_options;
HINSTANCE g_instance = nullptr;
std::atomic<bool> g_stop{false};
std::atomic<bool> g_worker_done{false};

void parse_switches(const char* line) {
  for (const char* p = line; *p; ++p) {
    if (*p != '/') continue;
    const char letter = static_cast<char>(toupper(static_cast<unsigned char>(p[1])));
    const char* value = p + 2;
    switch (letter) {
      case 'F': g_options.frames = atoi(value); break;
      case 'D': g_options.delay_ms = atoi(value); break;
      case 'R': g_options.result = atoi(value); break;
      case 'A': g_options.auto_close = 1; break;
      case 'W': g_options.wait_done = true; break;
      case 'Q': g_options.ask = true; break;
      default: break;
    }
  }
  if (g_options.frames < 1) g_options.frames = 1;
  if (g_options.delay_ms < 0) g_options.delay_ms = 0;
}

void VEXIL_API status_cancelled() { g_stop = true; }

// The worker owns the status window on its own thread; the dialog (its owner) mirrors the progress.
int32_t VEXIL_API count_frames(intptr_t, ZLTWindow dialog) {
  StatusInit(g_instance, dialog, g_options.wait_done ? 0 : 1);
  StatusOpen("ZLT demo - status", "Counting frames", status_cancelled);
  char line[96];
  int frame = 1;
  for (; frame <= g_options.frames && !g_stop; ++frame) {
    snprintf(line, sizeof line, "Frame %d of %d", frame, g_options.frames);
    StatusSet(line);
    SetDlgItemTextA(dialog, kProgressLine, line);
    Sleep(static_cast<DWORD>(g_options.delay_ms));
  }
  snprintf(line, sizeof line, g_stop ? "Stopped at frame %d." : "Counted %d frames.", frame - 1);
  StatusSet(line);
  SetDlgItemTextA(dialog, kProgressLine, line);
  StatusClose(g_options.wait_done ? 1 : 0);
  if (g_options.ask) {
    static const char* const kAnswers[] = {"No", "Yes", "Cancel"};
    const int32_t answer = ZLTDialogAsk("Count again another day?", 0x20);
    snprintf(line, sizeof line, "Answer: %s", kAnswers[answer >= 0 && answer <= 2 ? answer : 2]);
    SetDlgItemTextA(dialog, kProgressLine, line);
  }
  g_worker_done = true;
  return g_options.result;
}

// Cancel while counting asks first and keeps the dialog until the worker stops; afterwards any
// command (the "&Done" button) ends the dialog.
int32_t VEXIL_API on_command(uint32_t command, ZLTWindow dialog) {
  if (g_worker_done) return 0;
  if (command == IDCANCEL && ZLTDialogAsk("Stop counting?", 0) == 1) g_stop = true;
  return 1;
}

// Shows the status window's closing report in the dialog.
int32_t VEXIL_API show_report(ZLTWindow dialog, uint32_t message, uintptr_t, intptr_t lparam) {
  if (message != WM_COPYDATA) return 0;
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (!data || data->dwData != STATUS_COPYDATA_ID || !data->lpData || data->cbData == 0) return 0;
  char text[512];
  const size_t n = data->cbData < sizeof text ? data->cbData : sizeof text;
  memcpy(text, data->lpData, n);
  text[n - 1] = '\0';
  for (char* c = text; *c; ++c) {
    if (*c == '\r' || *c == '\n') *c = ' ';
  }
  SetDlgItemTextA(dialog, kReportLine, text);
  return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int show) {
  g_instance = instance;
  parse_switches(command_line ? command_line : "");
  ZLTDialogSetFilter(show_report);
  return ZLTDialogInit(instance, nullptr, 0, show, g_options.auto_close, count_frames, on_command);
}
