// The SDL audio device as the process's sound driver (Linux and other systems SDL serves).
#pragma once

#include <cstdint>

// Starts SDL's audio subsystem and installs the pulling sound driver (display/sound_pull.h) on SDL
// audio devices, one device per sound track. Returns 1 when it installed the driver, 0 when a driver
// was already installed or SDL's audio cannot start (the movies then play without sound). Call on the
// player's thread before the first VexilOpen; VexilSdlSoundQuit undoes the SDL part after the last
// VexilClose.
int32_t VexilSelectSdlSound();
void VexilSdlSoundQuit();
