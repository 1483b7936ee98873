// "vexil play" in the Windows build: the native player is built on SDL, which the Windows build does not
// carry; VexilPly plays movies there.
#include <cstdio>

#include "tools/vexil/commands.h"

int vexil_play_main(int, char**) {
  std::fprintf(stderr, "vexil: play is not part of the Windows build; play movies with VexilPly.exe\n");
  return 1;
}
