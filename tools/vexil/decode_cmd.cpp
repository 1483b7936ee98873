// "vexil decode": movie back to raw frames. Waits for the runtime's frame decoding; until then it
// refuses plainly instead of writing a wrong file.
#include <cstdio>

#include "tools/vexil/commands.h"

int vexil_decode_main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "vexil: decode needs a movie and an output file\nusage: vexil decode IN.vxl OUT.rawb\n");
    return 2;
  }
  fprintf(stderr, "vexil: decode is not available in this build yet\n");
  return 1;
}
