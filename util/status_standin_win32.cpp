// Plain message-box stand-ins for the three status-family calls the user checks make, so that the
// library links on its own. Remove this file when the status window and work dialog join the library.
#include <windows.h>

#include "util/status_calls.h"

extern "C" {

uint8_t VEXIL_API StatusAsk(const char* question, uint8_t default_no) {
  UINT style = MB_YESNO | MB_ICONQUESTION | (default_no ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
  return MessageBoxA(nullptr, question, "", style) == IDYES ? 1 : 0;
}

int32_t VEXIL_API StatusMessage(const char* text, uint8_t error) {
  MessageBoxA(nullptr, text, "", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
  return 0;
}

int32_t VEXIL_API ZLTDialogAsk(const char* text, uint32_t style) {
  return MessageBoxA(nullptr, text, "", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES ? 1 : 0;
}

}  // extern "C"
