// "vexil decode": command-line front of the decoder (movie back to raw frames).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/vexil/commands.h"
#include "tools/vexil/decode_movie.h"

// Parses the decode command line into the --preload switch and exactly two file names, hands them
// to DecodeMovie and turns its report into messages and an exit code. Command-line mistakes give
// exit code 2 with the usage text, and a decode that fails gives 1 with only its error. A decode
// that finishes but has damaged frames or a truncation prints its warnings and the summary line,
// and still exits with 1.
const char VEXIL_DECODE_USAGE[] =
    "usage: vexil decode IN.vxl OUT.rawb [--preload]\n"
    "  writes the frames of one pass at the stored size, with a palette record wherever it changes,\n"
    "  and each sound track k as a PCM WAV file OUT.track<k>.wav (OUT.rawb -> OUT.track0.wav)\n"
    "  --preload  read the whole movie at the open instead of streaming it\n"
    "  a truncated movie gives the frames before the cut, and damaged frames are written as decoded;\n"
    "  each is reported with its frame number and the exit code is then 1\n";

namespace {

int usage(const char* why) {
  fprintf(stderr, "vexil: %s\n%s", why, VEXIL_DECODE_USAGE);
  return 2;
}

}  // namespace

int vexil_decode_main(int argc, char** argv) {
  DecodeOptions opt;
  const char* paths[2] = {};
  int npaths = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!strcmp(a, "--preload")) {
      opt.preload = true;
    } else if (a[0] == '-' && a[1] != 0) {
      return usage((std::string("unknown switch ") + a).c_str());
    } else if (npaths < 2) {
      paths[npaths++] = a;
    } else {
      return usage("too many file names");
    }
  }
  if (npaths != 2) return usage("decode needs a movie and an output file");

  DecodeReport report;
  std::string error;
  // When the decode fails, none of the report is printed, only the error text.
  if (!DecodeMovie(paths[0], paths[1], opt, &report, &error)) {
    fprintf(stderr, "vexil: %s\n", error.c_str());
    return 1;
  }
  for (const DecodeDamage& d : report.damaged)
    fprintf(stderr, "vexil: warning: %s: frame %u is damaged: %s\n", paths[0], d.frame,
            DecodeDamageText(d.what).c_str());
  if (!report.truncation.empty())
    fprintf(stderr, "vexil: warning: %s is %s; %u of its %u frames were decoded\n", paths[0],
            report.truncation.c_str(), report.frames, report.frame_count);
  printf("%s: %u frames of %ux%u, %u palette record(s), %u sound track(s)\n", paths[1], report.frames, report.width,
         report.height, report.palette_records, report.sound_tracks);
  // Frames written despite damage or a cut still give 1, so a caller can tell a partial decode
  // from a whole one.
  return report.damaged.empty() && report.truncation.empty() ? 0 : 1;
}
