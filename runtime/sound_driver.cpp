// The process-wide sound output driver table; empty until a driver is selected.
#include "runtime/sound_driver.h"

VexilSoundDriver vexil_sound_driver = {};
