// Finding, reading and answering another program's message boxes (dialogs of class "#32770").
#pragma once

#include <windows.h>

#include <string>

// The first visible message box of process pid (0: of any process), or null.
HWND msgbox_find(DWORD pid);
// Waits up to timeout_ms for a box of process pid (0: any); stops early when the process (if given
// a handle) ends. Returns the box or null.
HWND msgbox_wait(DWORD pid, HANDLE process, DWORD timeout_ms);
// The box's caption and its message text (the static control 0xFFFF).
void msgbox_read(HWND box, std::string* caption, std::string* text);
// Answers the box as if the button with this identifier (IDOK, IDYES, ...) was pressed.
void msgbox_answer(HWND box, int button);
