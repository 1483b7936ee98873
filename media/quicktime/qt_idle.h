// The hidden "ZLTQTIDLE" window that QuickTime uses for its idle processing, and the pump of the calling
// thread's pending window messages. No window exists on systems without a window manager of this kind.
#pragma once

// Registers the class and creates the window; false when it cannot be made.
bool qt_idle_create();
void qt_idle_destroy();
// Dispatches every pending message of the calling thread (peek, get, dispatch; no translation).
void qt_pump_messages();
