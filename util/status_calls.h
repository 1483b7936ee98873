// The status window and work dialog calls the user checks make. These are the exported functions of
// the status family; when its own header exists, include that instead of these declarations.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

extern "C" {

// Yes/No question box owned by the status window; the second button is the default when default_no
// is nonzero. 1 for Yes.
uint8_t VEXIL_API StatusAsk(const char* question, uint8_t default_no);
// Message box captioned with the status window's title; error icon when error is nonzero.
int32_t VEXIL_API StatusMessage(const char* text, uint8_t error);
// Question box owned by the work dialog (or its owner window) with the dialog's caption; style 0 gives
// Yes and No with No as the default. 1 for Yes.
int32_t VEXIL_API ZLTDialogAsk(const char* text, uint32_t style);

}  // extern "C"
