// "vexil encode": a raw frame file into a movie, the case of "vexil convert" that keeps the frames and
// palettes exactly as they are.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/vexil/commands.h"
#include "tools/vexil/convert.h"
#include "tools/vexil/convert_args.h"
#include "tools/vexil/encode_container.h"
#include "tools/vexil/progress.h"

namespace {

const char kUsage[] =
    "usage: vexil encode IN.rawb OUT.vxl [--vxl2|--vxl4] [--ring] [--rate N] [--interlace|--double]\n"
    "                    [--sound FILE]... [--sound-coding raw|delta|transform] [--sound-quality Q]\n"
    "                    [--sound-lead MS] [--quiet]\n"
    "  (the same as vexil convert IN.rawb -o OUT.vxl --input-rate N ...)\n"
    "  --rate N     N frames per second instead of the input's rate (0: as fast as possible)\n";

// Prints the reason and then the full usage on stderr, and returns 2, the exit code the dispatcher
// also uses after a mistake.
int usage(const char* why) {
  std::fprintf(stderr, "vexil: %s\n%s", why, vexil_encode_usage_text());
  return 2;
}

}  // namespace

// The text is built once, on the first call, and kept for the rest of the program, so the returned
// pointer stays valid wherever it is stored.
const char* vexil_encode_usage_text() {
  static const std::string text = std::string(kUsage) + kMovieSwitchesUsage +
                                  "  --quiet      no progress bar\n"
                                  "  OUT.vxl may not be IN.rawb or one of the sound files\n";
  return text.c_str();
}

int vexil_encode_main(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::fputs(vexil_encode_usage_text(), stdout);
    return 0;
  }
  ConvertOptions opt;
  opt.force_movie = true;
  std::string why;
  bool version_given = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // The shared movie switches are tried first: a negative result is an error with its reason in
    // why, a positive one means the switch (and any value it takes) was consumed and i moved past
    // it.
    const int movie = ParseMovieSwitch(argc, argv, &i, &opt.encode, &version_given, &why);
    if (movie < 0) return usage(why.c_str());
    if (movie > 0) continue;
    // The value must be a whole number from 0 to 100000; it becomes a period in negated
    // 10-microsecond units (25 -> -4000, 0 -> no timing), and override_period makes it win over
    // the input's own rate code.
    if (!std::strcmp(a, "--rate")) {
      long long fps = 0;
      if (i + 1 >= argc || !ParseWholeNumber(argv[i + 1], &fps) ||
          !EncodePeriodFromRate(fps, &opt.encode.frame_period))
        return usage("--rate needs a number of frames per second from 0 to 100000");
      opt.encode.override_period = true;
      ++i;
    } else if (!std::strcmp(a, "--quiet")) {
      opt.quiet = true;
    } else if (a[0] == '-' && a[1] != 0) {
      return usage((std::string("unknown switch ") + a).c_str());
    } else if (opt.inputs.empty()) {
      opt.inputs.push_back(a);
    } else if (opt.output.empty()) {
      opt.output = a;
    } else {
      return usage("too many file names");
    }
  }
  // An empty output means fewer than two names were given; switch combinations are checked only
  // once all of them are known.
  if (opt.output.empty()) return usage("encode needs an input and an output file");
  if (!CheckMovieSwitches(opt.encode, &why)) return usage(why.c_str());
  ProgressBar bar(ProgressWanted(opt.quiet));
  return ConvertRun(opt, &bar);
}
