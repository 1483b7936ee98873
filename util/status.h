// The library's progress user interface on Windows: the status window (Status*) and the work dialog
// (ZLTDialog*). Declarations only; the code lives in status_win32.cpp and workdialog_win32.cpp.
//
// Window and instance handles are the system's own (HWND, HINSTANCE), declared here through their
// opaque structure types so that portable code can name them without including <windows.h>.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

struct HWND__;
struct HINSTANCE__;
typedef HWND__* ZLTWindow;          // HWND
typedef HINSTANCE__* ZLTInstance;   // HINSTANCE

// Called when the user confirmed "Do you want to cancel?" (once per status window).
typedef void(VEXIL_API* StatusCancelFn)();
// The work dialog's worker; runs on its own thread. Its result ends ZLTDialogInit: nonzero closes the
// dialog, 0 leaves it open with the caption suffixed " - Done!".
typedef int32_t(VEXIL_API* ZLTDialogWorkerFn)(intptr_t user, ZLTWindow dialog);
// A command of the dialog (control identifier; 2 also for closing while the worker runs). Returning 0
// lets the library destroy the dialog.
typedef int32_t(VEXIL_API* ZLTDialogCommandFn)(uint32_t command, ZLTWindow dialog);
typedef void(VEXIL_API* ZLTDialogTimerFn)(ZLTWindow dialog);
// Sees every message of the dialog first; a nonzero result is returned as the message's result.
typedef int32_t(VEXIL_API* ZLTDialogFilterFn)(ZLTWindow window, uint32_t message, uintptr_t wparam,
                                              intptr_t lparam);

// Status window messages to the owner window.
constexpr uint32_t STATUS_MSG_RESTORED = 0x900;    // the status window was restored from its icon
constexpr uint32_t STATUS_COPYDATA_ID = 0x1234;    // WM_COPYDATA identifier of the closing report
// Posted by the worker thread to the dialog when the worker has returned (wParam = the dialog).
constexpr uint32_t ZLTDIALOG_MSG_DONE = 0x8C88;

extern "C" {

// ---- Status window. One per process; every call must come from the thread that called StatusOpen,
// which must call StatusSet or StatusCheck often enough to keep the window responsive.

// Stores the calling program's instance (icon 101 and part of the class name), its main window (or
// null) and whether StatusClose must never wait for the user. Call before StatusOpen.
void VEXIL_API StatusInit(ZLTInstance instance, ZLTWindow owner, uint8_t never_wait);
// Creates the status window, hidden, showing "Loading..." and second_line (both at most 95
// characters). cancel (may be null) is called when the user confirms cancelling. 1 on success, 0 when
// the class cannot be registered (also when a status window is already open) or the window fails.
int16_t VEXIL_API StatusOpen(const char* title, const char* second_line, StatusCancelFn cancel);
// Shows text (at most 95 characters) as the progress line; the first call shows the window.
void VEXIL_API StatusSet(const char* text);
// Handles every waiting message of the thread. 1 when the window's quit message was met (the window
// is gone), else 0.
int32_t VEXIL_API StatusCheck();
// Yes/No question; the answer is appended to the progress line. 1 for Yes.
uint8_t VEXIL_API StatusAsk(const char* question, uint8_t default_no);
// Message box with OK (error or information icon). Returns StatusCheck's result afterwards.
int32_t VEXIL_API StatusMessageTitle(const char* text, const char* caption, uint8_t error);
// StatusMessageTitle captioned with the status window's title.
int32_t VEXIL_API StatusMessage(const char* text, uint8_t error);
// The cancel button's action: asks "Do you want to cancel?" unless already cancelled. 1 = cancelled.
uint8_t VEXIL_API StatusDoCancel();
// The status window while it exists and is visible, else the owner window.
ZLTWindow VEXIL_API StatusGetHWND();
// Reports the window's texts to the owner (WM_COPYDATA 0x1234), then closes the window; with wait
// nonzero (and never wait clear) a visible window first shows "&Done" and this returns only after the
// user pressed it or closed the window. Returns the result of unregistering the window class.
int32_t VEXIL_API StatusClose(uint32_t wait);

// ---- Work dialog. One per process.

// Runs the dialog built from the instance's template "ZLTDialog" (window class "ZLTClass", icon
// "Zarn") on the calling thread while worker(user, dialog) runs on a second thread. Returns when the
// dialog is gone and the worker has returned: the worker's result, or 0 (after telling the user
// "Couldn't create window.") when the template cannot be instantiated. command may be null (every
// command then destroys the dialog).
int32_t VEXIL_API ZLTDialogInit(ZLTInstance instance, ZLTWindow owner, intptr_t user, int32_t show,
                                int32_t auto_close, ZLTDialogWorkerFn worker,
                                ZLTDialogCommandFn command);
// Question box captioned with the dialog's caption (none without a dialog). style: 0x20 (above the low
// 5 bits) gives Yes, No and Cancel, else Yes and No; the low 5 bits pick the default: 0 the second, 2
// the third, else the first. 1 for Yes, 0 for No, 2 otherwise. Any thread.
int32_t VEXIL_API ZLTDialogAsk(const char* text, uint32_t style);
// Information box: OK and Cancel for style 0x20 (above the low 5 bits), else OK; low bits 2 make the
// second button the default. 0 for OK, 2 otherwise. Any thread.
int32_t VEXIL_API ZLTDialogMessage(const char* text, uint32_t style);
// Calls timer(dialog) every milliseconds (timer 1 of the dialog). Call on the dialog's thread (from
// the command callback or the filter). Returns the system's timer result (0 on failure, and without a
// dialog).
uint32_t VEXIL_API ZLTDialogSetTimer(ZLTDialogTimerFn timer, uint32_t milliseconds);
// Sets (or clears, with null) the filter that sees every message of the dialog first; returns it.
ZLTDialogFilterFn VEXIL_API ZLTDialogSetFilter(ZLTDialogFilterFn filter);

}  // extern "C"
