// One-time start-up of the system components the media inputs use. Exported from zltutil (Windows).
#pragma once

#include "platform/callconv.h"

extern "C" {

// Initialises the system's AVI file library once per process; later calls do nothing. Any thread.
void VEXIL_API ZLTAVIInit();
// Initialises the still-image loading kit once per process; later calls do nothing. Any thread.
void VEXIL_API ZLTVICInit();

}  // extern "C"
