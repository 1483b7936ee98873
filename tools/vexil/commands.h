// The subcommands of the vexil tool, their usage texts, and the dispatcher (tools/vexil/dispatch.cpp)
// over all subcommands.
#pragma once

// Each takes the arguments that follow the program name: argv[0] is the subcommand's own name
// ("encode", "decode", "info"), its operands and switches follow. Returns the process exit code:
// 0 on success, 1 on a failure (reported as one line "vexil: ..." on stderr), 2 on a usage error.
//
// Their usage texts (each a "usage: vexil NAME ..." line, then a line for every option) are printed by
// the command on a usage error and all together by "vexil help".
int vexil_convert_main(int argc, char** argv);
int vexil_encode_main(int argc, char** argv);
int vexil_decode_main(int argc, char** argv);
int vexil_info_main(int argc, char** argv);
// vexil play MOVIE.vxl... [switches]   (tools/vexil/play_options.cpp lists them; its usage text is
// play_usage_text()). Defined only in the vexil program itself, so the program hands it to vexil_main.
int vexil_play_main(int argc, char** argv);

// One subcommand: its name, its entry point (argv[0] is the name) and its usage text.
struct VexilCommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

// The whole tool: argv[1] names the subcommand; "help", "--help" and "-h" print the usage of every
// subcommand on stdout and return 0 ("help NAME" only that one's); no or an unknown subcommand prints
// it on stderr and returns 2. extra, when not null, is one more subcommand (vexil play, which only the
// program links), listed with the others.
int vexil_main(int argc, char** argv, const VexilCommand* extra = nullptr);

// The usage texts of convert and encode, put together from their parts on first use.
const char* vexil_convert_usage_text();
const char* vexil_encode_usage_text();
extern const char VEXIL_DECODE_USAGE[];
extern const char VEXIL_INFO_USAGE[];
extern const char VEXIL_SYNTH_USAGE[];
extern const char VEXIL_SELFPLAY_USAGE[];
extern const char VEXIL_PATCH_SELFPLAY_USAGE[];
