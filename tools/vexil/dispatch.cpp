// The vexil command-line tool's dispatcher: a table of subcommands (each in its own source file), and
// the usage of them all.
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
  const char* usage;                  // every form and option of the subcommand
};

// Keep sorted by name; add a row for each new subcommand.
const Command kCommands[] = {
    {"decode", vexil_decode_main, VEXIL_DECODE_USAGE},
    {"encode", vexil_encode_main, VEXIL_ENCODE_USAGE},
    {"info", vexil_info_main, VEXIL_INFO_USAGE},
    {"patch-selfplay", vexil_cmd_patch_selfplay, VEXIL_PATCH_SELFPLAY_USAGE},
    {"selfplay", vexil_selfplay_main, VEXIL_SELFPLAY_USAGE},
    {"synth", vexil_synth_main, VEXIL_SYNTH_USAGE},
};

// The usage of every command; exit code 0 when asked for (on stdout), 2 after a mistake (on stderr).
int usage(FILE* out, int code) {
  std::fprintf(out, "usage: vexil COMMAND ARGS...   (vexil help [COMMAND] shows this)\n\n");
  for (const Command& c : kCommands) std::fprintf(out, "%s\n", c.usage);
  return code;
}

bool asks_for_help(const char* arg) {
  return !std::strcmp(arg, "help") || !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h");
}

}  // namespace

int vexil_main(int argc, char** argv) {
  if (argc < 2) return usage(stderr, 2);
  if (asks_for_help(argv[1])) {
    for (const Command& c : kCommands)
      if (argc == 3 && std::strcmp(argv[2], c.name) == 0) return std::fputs(c.usage, stdout) < 0 ? 1 : 0;
    if (argc == 2) return usage(stdout, 0);
    std::fprintf(stderr, "vexil: no command '%s'\n", argv[2]);
    return usage(stderr, 2);
  }
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "vexil: unknown command '%s'\n", argv[1]);
  return usage(stderr, 2);
}
