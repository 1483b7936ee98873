// The subcommands of the vexil tool that make and inspect movies, their usage texts, and the dispatcher
// (tools/vexil/dispatch.cpp) over all subcommands.
#pragma once

// Each takes the arguments that follow the program name: argv[0] is the subcommand's own name
// ("encode", "decode", "info"), its operands and switches follow. Returns the process exit code:
// 0 on success, 1 on a failure (reported as one line "vexil: ..." on stderr), 2 on a usage error.
//
// Their usage texts (each a "usage: vexil NAME ..." line, then a line for every option) are printed by
// the command on a usage error and all together by "vexil help".
int vexil_encode_main(int argc, char** argv);
int vexil_decode_main(int argc, char** argv);
int vexil_info_main(int argc, char** argv);

// The whole tool: argv[1] names the subcommand; "help", "--help" and "-h" print the usage of every
// subcommand on stdout and return 0 ("help NAME" only that one's); no or an unknown subcommand prints
// it on stderr and returns 2.
int vexil_main(int argc, char** argv);

extern const char VEXIL_ENCODE_USAGE[];
extern const char VEXIL_DECODE_USAGE[];
extern const char VEXIL_INFO_USAGE[];
extern const char VEXIL_SYNTH_USAGE[];
extern const char VEXIL_SELFPLAY_USAGE[];
extern const char VEXIL_PATCH_SELFPLAY_USAGE[];
