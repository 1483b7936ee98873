// PLACEHOLDER until the Windows sound drivers (display/sound_*) are in this tree: driver selection that
// installs nothing, so the Windows build links and plays without sound. Delete this file when the
// waveOut/DirectSound drivers define VexilSelectWaveOut, VexilSelectDirectSound and VexilSetSoundWindow.
#include "runtime/sound_driver.h"

int32_t VexilSelectWaveOut() { return 0; }

int32_t VexilSelectDirectSound(void*) { return 0; }

void VexilSetSoundWindow(void*) {}
