// The exported user checks, answered by the status window and the work dialog, and CopyData.
#include <windows.h>

#include "util/status.h"
#include "util/user_checks.h"

namespace {

// Only an explicit Yes counts: ZLTDialogAsk returns 0 for No and 2 for Cancel, and style 0 there
// makes No the default button.
bool ask(void*, const char* question, bool in_dialog) {
  if (in_dialog) return ZLTDialogAsk(question, 0) == 1;
  return StatusAsk(question, 1) == 1;
}

void error(void*, const char* text) { StatusMessage(text, 1); }

// The context stays null because neither callback reads it.
UtilPrompts status_prompts() {
  UtilPrompts p;
  p.ask = ask;
  p.error = error;
  return p;
}

}  // namespace

extern "C" {

uint8_t VEXIL_API overwrite(const char* name, uint8_t use_dialog) {
  return util_overwrite(name, use_dialog != 0, status_prompts());
}

uint8_t VEXIL_API CheckForDup(const char* first, const char* second) {
  return util_check_for_dup(first, second, status_prompts());
}

intptr_t VEXIL_API CopyData(void* window, uintptr_t wparam, uint32_t identifier, uint32_t size,
                            const void* data) {
  // The record lives on this stack frame, which is enough because SendMessageA does not return
  // until the target has handled the message.
  COPYDATASTRUCT record = {};
  record.dwData = identifier;
  record.cbData = size;
  record.lpData = const_cast<void*>(data);
  return static_cast<intptr_t>(SendMessageA(static_cast<HWND>(window), WM_COPYDATA,
                                            static_cast<WPARAM>(wparam), reinterpret_cast<LPARAM>(&record)));
}

}  // extern "C"
