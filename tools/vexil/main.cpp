// The vexil command-line tool: a table of subcommands, each in its own source file.
#include <cstdio>
#include <cstring>

#include "tools/vexil/commands.h"
#include "tools/vexil/selfplay_build.h"
#include "tools/vexil/selfplay_patch.h"
#include "tools/vexil/synth.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand name
  const char* summary;
  bool own_help;  // the command answers --help itself; the others get their summary line
};

// Keep sorted by name; add a row for each new subcommand.
const Command kCommands[] = {
#ifndef VEXIL_ENCODER_ONLY  // the host build of the encoder that makes VexilPly's built-in clip
    {"convert", vexil_convert_main,
     "INPUT... -o OUT.vxl|.flc|.png|.avi|.wav [--width N] [--rate N] [--palette ...] [--sound F]...  convert (--help)", true},
#endif
    {"decode", vexil_decode_main, "IN.vxl OUT.rawb  write the frames of one pass as a raw frame file", false},
    {"encode", vexil_encode_main,
     "IN.rawb OUT.vxl [--vxl2|--vxl4] [--ring] [--rate N] [--interlace|--double]  make a movie", true},
    {"info", vexil_info_main, "IN.vxl  header, tracks, frame sizes and peak rate", false},
    {"patch-selfplay", vexil_cmd_patch_selfplay,
     "IN.exe OUT.exe \"switches and names\"  write the embedded command line of a player", false},
#ifdef VEXIL_PLAY  // left out of the host build of the encoder that makes VexilPly's built-in clip
    {"play", vexil_play_main,
     "MOVIE.vxl... [--scale 1|2] [--loop N] [--fast] [--summary] ...  play in a window, with sound (--help)", true},
#endif
    {"selfplay", vexil_selfplay_main,
     "PLAYER.exe MOVIE.vxl OUT.exe [SWITCHES...] [--defaults \"SWITCHES\"]  make a self-playing program", false},
    {"synth", vexil_synth_main,
     "noise|animation|still W H FRAMES OUT.rawb [--fps N] [--seed N]  make test frames", false},
};

int usage(FILE* to, int code) {
  std::fprintf(to, "usage: vexil COMMAND ARGS...   (vexil COMMAND --help for each)\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(to, "  %s %s\n", c.name, c.summary);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(stderr, 2);
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) return usage(stdout, 0);
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    if (!c.own_help && argc == 3 && (!std::strcmp(argv[2], "--help") || !std::strcmp(argv[2], "-h"))) {
      std::printf("usage: vexil %s %s\n", c.name, c.summary);
      return 0;
    }
    return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "vexil: unknown command '%s'\n", argv[1]);
  return usage(stderr, 2);
}
