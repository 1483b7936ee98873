// The portable build's driver selection: there is no sound device, so nothing is installed and every
// track is refused unless a test has put its own table into vexil_sound_driver.
#include "runtime/sound_driver.h"

#ifndef _WIN32

int32_t VexilSelectWaveOut() { return 0; }

int32_t VexilSelectDirectSound(void*) { return 0; }

void VexilSetSoundWindow(void*) {}

#endif
