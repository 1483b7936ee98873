// The vexil command-line tool (tools/vexil/dispatch.cpp picks the subcommand).
#include "tools/vexil/commands.h"

int main(int argc, char** argv) { return vexil_main(argc, argv); }
