// The vexil command-line tool (tools/vexil/dispatch.cpp picks the subcommand).
#include "tools/vexil/commands.h"
#ifdef VEXIL_PLAY  // left out of the host build of the encoder that makes VexilPly's built-in clip
#include "tools/vexil/play_options.h"
#endif

int main(int argc, char** argv) {
#ifdef VEXIL_PLAY
  const VexilCommand play = {"play", vexil_play_main, play_usage_text()};
  return vexil_main(argc, argv, &play);
#else
  return vexil_main(argc, argv);
#endif
}
