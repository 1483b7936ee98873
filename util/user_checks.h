// The user-facing checks before a tool writes a file (overwrite an existing file? output the same as
// the input?) and the copy-data message to another window. The exported functions exist in the
// Windows build; the checks themselves are portable and take their question and message boxes from a
// small table, so tests can answer them.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

// How a check talks to the user.
struct UtilPrompts {
  void* context = nullptr;
  // A Yes/No question with No as the default; true for Yes. in_dialog selects the work dialog's box,
  // otherwise the status window's.
  bool (*ask)(void* context, const char* question, bool in_dialog) = nullptr;
  // An error message.
  void (*error)(void* context, const char* text) = nullptr;
};

// The text shown when a tool would write over its own input.
extern const char* const UTIL_DUPLICATE_TEXT;

// 1 when name cannot be opened for reading (it does not exist) or the user answers Yes to
// "File <name> exists, overwrite?"; 0 otherwise. A null name gives 1.
uint8_t util_overwrite(const char* name, bool use_dialog, const UtilPrompts& prompts);
// 0 after showing UTIL_DUPLICATE_TEXT as an error when both names expand to the same absolute name
// (letters a-z compared without case); 1 otherwise (also when either is null).
uint8_t util_check_for_dup(const char* first, const char* second, const UtilPrompts& prompts);

extern "C" {

// util_overwrite through the status window (StatusAsk) or, with use_dialog, the work dialog
// (ZLTDialogAsk).
uint8_t VEXIL_API overwrite(const char* name, uint8_t use_dialog);
// util_check_for_dup with the message shown by StatusMessage.
uint8_t VEXIL_API CheckForDup(const char* first, const char* second);
// Sends window (an HWND) WM_COPYDATA with wparam and a copy-data record {identifier, size, data};
// returns the result of the send. Blocks until the target has handled it.
intptr_t VEXIL_API CopyData(void* window, uintptr_t wparam, uint32_t identifier, uint32_t size,
                            const void* data);

}  // extern "C"
