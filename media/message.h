// The message callback every media family (graphics, sound and output files) reports through.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

extern "C" {

// Kinds of message.
enum {
  ZLT_MSG_PROGRESS = 0,  // progress or status line; a nonzero answer asks the operation to stop
  ZLT_MSG_FIRST = 1,     // first progress line of a new series; a nonzero answer asks to stop
  ZLT_MSG_ERROR = 2,     // error; the answer is ignored
  ZLT_MSG_REFUSE = 3,    // refusal to overwrite a file; the answer is ignored
  ZLT_MSG_WARNING = 4,   // warning the caller shows to the user; the answer is ignored
};

// The caller's callback: the text (NUL-terminated, valid only during the call) and its kind. Called on
// the thread that called the library; stdcall on 32-bit Windows like every export of the library.
typedef uint8_t(VEXIL_API* ZLTMessageFn)(const char* text, int32_t kind);

}  // extern "C"
