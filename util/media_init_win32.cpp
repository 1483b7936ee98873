// One-time start-up of the AVI file library (loaded at run time, so the library links without it) and
// of the still-image kit.
#include <windows.h>

#include "util/media_init.h"

extern "C" {

void VEXIL_API ZLTAVIInit() {
  // A function-local static is initialised once, by the first caller; others wait for it.
  static const bool started = [] {
    // Kept loaded for the life of the process: the AVI readers and writers use it from now on.
    HMODULE avifile = LoadLibraryA("avifil32.dll");
    if (!avifile) return false;
    using InitFn = void(WINAPI*)();
    auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(avifile, "AVIFileInit")));
    if (init) init();
    return init != nullptr;
  }();
  (void)started;
}

void VEXIL_API ZLTVICInit() {
  // The still-image loaders this library builds on keep no process-wide state, so there is nothing to
  // start; the call stays for the tools that make it.
  static const bool started = true;
  (void)started;
}

}  // extern "C"
