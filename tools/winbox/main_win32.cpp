// winbox: waits for a message box of any program, prints its caption and text, and answers it with OK.
// Usage: winbox [SECONDS]   (default 30). Exit code 0 when a box was answered, 1 when none came.
#include <cstdio>
#include <cstdlib>

#include "tools/winbox/msgbox_win32.h"

int main(int argc, char** argv) {
  DWORD seconds = argc > 1 ? static_cast<DWORD>(strtoul(argv[1], nullptr, 10)) : 30;
  HWND box = msgbox_wait(0, nullptr, seconds * 1000);
  if (!box) {
    printf("no message box within %lu s\n", static_cast<unsigned long>(seconds));
    return 1;
  }
  std::string caption, text;
  msgbox_read(box, &caption, &text);
  printf("[%s]\n%s\n", caption.c_str(), text.c_str());
  msgbox_answer(box, IDOK);
  return 0;
}
