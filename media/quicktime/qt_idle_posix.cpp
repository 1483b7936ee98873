// The QuickTime input's idle window on systems without one: nothing to make or pump.
#include "media/quicktime/qt_idle.h"

bool qt_idle_create() { return true; }
void qt_idle_destroy() {}
void qt_pump_messages() {}
