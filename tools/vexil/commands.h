// The subcommands of the vexil tool that make and inspect movies, for the dispatcher in main.cpp.
#pragma once

// Each takes the arguments that follow the program name: argv[0] is the subcommand's own name
// ("encode", "decode", "info"), its operands and switches follow. Returns the process exit code:
// 0 on success, 1 on a failure (reported as one line "vexil: ..." on stderr), 2 on a usage error.
//
// vexil convert INPUT... -o OUTPUT [switches]   (tools/vexil/convert_cmd.cpp lists them)
// vexil encode IN.rawb OUT.vxl [--vxl2|--vxl4] [--ring] [--rate N] [--interlace|--double]
// vexil decode IN.vxl OUT.rawb
// vexil info IN.vxl
// vexil play MOVIE.vxl... [switches]   (tools/vexil/play_options.cpp lists them)
int vexil_convert_main(int argc, char** argv);
int vexil_encode_main(int argc, char** argv);
int vexil_decode_main(int argc, char** argv);
int vexil_info_main(int argc, char** argv);
int vexil_play_main(int argc, char** argv);
