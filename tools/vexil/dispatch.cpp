// The vexil command-line tool's dispatcher: a table of subcommands (each in its own source file), and
// the usage of them all.
#include <cstdio>
#include <cstring>

#include "tools/vexil/commands.h"
#include "tools/vexil/selfplay_build.h"
#include "tools/vexil/selfplay_patch.h"
#include "tools/vexil/synth.h"

namespace {

// Keep sorted by name; add a row for each new subcommand.
const VexilCommand kCommands[] = {
#ifndef VEXIL_ENCODER_ONLY  // the host build of the encoder that makes VexilPly's built-in clip
    {"convert", vexil_convert_main, vexil_convert_usage_text()},
#endif
    {"decode", vexil_decode_main, VEXIL_DECODE_USAGE},
    {"encode", vexil_encode_main, vexil_encode_usage_text()},
    {"info", vexil_info_main, VEXIL_INFO_USAGE},
    {"patch-selfplay", vexil_cmd_patch_selfplay, VEXIL_PATCH_SELFPLAY_USAGE},
    {"selfplay", vexil_selfplay_main, VEXIL_SELFPLAY_USAGE},
    {"synth", vexil_synth_main, VEXIL_SYNTH_USAGE},
};

// The subcommand named name, or null.
const VexilCommand* find(const char* name, const VexilCommand* extra) {
  for (const VexilCommand& c : kCommands)
    if (std::strcmp(name, c.name) == 0) return &c;
  return extra && std::strcmp(name, extra->name) == 0 ? extra : nullptr;
}

// The usage of every command, in the order of their names; exit code 0 when asked for (on stdout), 2
// after a mistake (on stderr).
int usage(FILE* out, int code, const VexilCommand* extra) {
  std::fprintf(out, "usage: vexil COMMAND ARGS...   (vexil help [COMMAND] shows this)\n\n");
  for (const VexilCommand& c : kCommands) {
    if (extra && std::strcmp(extra->name, c.name) < 0) {
      std::fprintf(out, "%s\n", extra->usage);
      extra = nullptr;
    }
    std::fprintf(out, "%s\n", c.usage);
  }
  if (extra) std::fprintf(out, "%s\n", extra->usage);
  return code;
}

bool asks_for_help(const char* arg) {
  return !std::strcmp(arg, "help") || !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h");
}

}  // namespace

int vexil_main(int argc, char** argv, const VexilCommand* extra) {
  if (argc < 2) return usage(stderr, 2, extra);
  if (asks_for_help(argv[1])) {
    if (argc == 2) return usage(stdout, 0, extra);
    const VexilCommand* c = argc == 3 ? find(argv[2], extra) : nullptr;
    if (c) return std::fputs(c->usage, stdout) < 0 ? 1 : 0;
    std::fprintf(stderr, "vexil: no command '%s'\n", argv[2]);
    return usage(stderr, 2, extra);
  }
  if (const VexilCommand* c = find(argv[1], extra)) return c->run(argc - 1, argv + 1);
  std::fprintf(stderr, "vexil: unknown command '%s'\n", argv[1]);
  return usage(stderr, 2, extra);
}
