// One-time start-up of the media components on systems without the AVI file library: nothing to start
// (the still-image kit keeps no process-wide state).
#include "util/media_init.h"

extern "C" {

void VEXIL_API ZLTAVIInit() {}
void VEXIL_API ZLTVICInit() {}

}  // extern "C"
