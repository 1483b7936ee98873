// "vexil convert": the command line (inputs, -o, picture, palette and movie switches) and its entry.
#include <cstdio>
#include <cstring>
#include <string>

#include "media/input/gfile.h"
#include "tools/vexil/commands.h"
#include "tools/vexil/convert.h"
#include "tools/vexil/convert_args.h"
#include "tools/vexil/progress.h"

namespace {

// Ends with the "movie:" heading, after which the shared movie switches are inserted.
const char kUsage[] =
    "usage: vexil convert INPUT... -o OUTPUT [switches]\n"
    "  INPUT: still images, numbered sequences (frame???.png, frame???.png*1-120), list files (.lst),\n"
    "  flics, raw frame files, RLA images, Vexilor movies, AVI files (and, in the Windows build, what\n"
    "  QuickTime and DirectShow read); several inputs are joined in order. A sound file alone is an\n"
    "  input for a .wav OUTPUT; for a movie give it with --sound.\n"
    "  OUTPUT: by its extension: .vxl a movie; .flc a flic (FLC); .png .bmp .jpg .tga .tif .pcx .gif\n"
    "  a numbered series (out.png or out%04d.png -> out0000.png, ...); .avi an AVI file; .wav the\n"
    "  input's sound. Flics, series and AVI files get each sound track of the input beside them as\n"
    "  OUTPUT.track<k>.wav.\n"
    "pictures:\n"
    "  --width N, --height N  scaled size in pixels, or N% of the source; give one to keep the aspect\n"
    "               ratio (movies grow to whole 4x4 blocks with black at the right and bottom)\n"
    "  --filter cubic|triangle|box  the resampling filter (default cubic)\n"
    "  --rate N[/D]  output frames per second; frames are repeated or dropped to reach it\n"
    "  --input-rate N[/D]  the rate the input's frames follow each other at (changes the speed)\n"
    "  --start N, --end N  first and last input frame (1-based, inclusive)\n"
    "palette:\n"
    "  --palette source|shared|scene  source: keep the input's own palettes where it has them, else\n"
    "               one palette for everything (default); shared: one palette computed from every\n"
    "               frame; scene: computed, with a new palette wherever the input's palette changes\n"
    "  --palette-interval N  compute a new palette every N frames\n"
    "  --palette-file F  take the palette from the colours of picture F\n"
    "  --colours N  use N palette entries (1-256, default 256)\n"
    "  --dither on|off|auto  smooth-area dithering (default auto)\n"
    "movie:\n";

const char kUsageTail[] =
    "  --sound-start MS  where the sound files start (default: the time of --start)\n"
    "other:\n"
    "  --quiet      no progress bar and no summary line (the bar shows only on a terminal)\n"
    "exit codes: 0 done, 1 an input or output failed (the output is not written), 2 usage\n";

// The reason comes first, then the whole usage text, both on stderr. Returning 2 lets callers
// write "return usage(...)".
int usage(const std::string& why) {
  std::fprintf(stderr, "vexil: %s\n%s", why.c_str(), vexil_convert_usage_text());
  return 2;
}

// "N" or "N/D", both whole and above 0.
bool parse_rate(const char* text, int32_t* num, int32_t* den) {
  // A null value (the switch given last) fails.
  if (!text) return false;
  std::string s = text;
  // Without a slash, substr(0, npos) is the whole text and d stays 1. For example "25" gives 25/1
  // and "30000/1001" gives 30000/1001. "25/" fails because the empty denominator is not a number.
  const size_t slash = s.find('/');
  long long n = 0, d = 1;
  if (!ParseWholeNumber(s.substr(0, slash).c_str(), &n)) return false;
  if (slash != std::string::npos && !ParseWholeNumber(s.substr(slash + 1).c_str(), &d)) return false;
  // These bounds also reject the signs that strtoll accepts, as in "-25".
  if (n <= 0 || d <= 0 || n > 1000000 || d > 1000000) return false;
  *num = static_cast<int32_t>(n);
  *den = static_cast<int32_t>(d);
  return true;
}

// A size in pixels (1..32768) or a percentage (1%..1000%) as the graphics input's size argument.
bool parse_size(const char* text, int32_t* value) {
  if (!text) return false;
  std::string s = text;
  long long n = 0;
  // A trailing '%' marks a percentage of the source size.
  if (!s.empty() && s.back() == '%') {
    if (!ParseWholeNumber(s.substr(0, s.size() - 1).c_str(), &n) || n < 1 || n > 1000) return false;
    *value = static_cast<int32_t>(-(1000 + n * 10));  // per mille of the source
    return true;
  }
  // Plain pixels are stored as they are.
  if (!ParseWholeNumber(text, &n) || n < 1 || n > 32768) return false;
  *value = static_cast<int32_t>(n);
  return true;
}

}  // namespace

const char* vexil_convert_usage_text() {
  // The string is built once on the first call. Because it is static and never changes, the
  // returned pointer stays valid for the rest of the program.
  static const std::string text = std::string(kUsage) + kMovieSwitchesUsage + kUsageTail;
  return text.c_str();
}

int ConvertParseArgs(int argc, char** argv, ConvertOptions* o) {
  // Help is checked before any parsing, so "--help" prints the usage on stdout and returns 0 even
  // beside bad switches.
  if (WantsHelp(argc, argv)) {
    std::fputs(vexil_convert_usage_text(), stdout);
    return 0;
  }
  bool version_given = false, width_given = false, height_given = false;
  std::string why;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // Movie switches are tried first. They advance i themselves, so a taken one continues past the
    // ++i at the bottom of the loop.
    const int movie = ParseMovieSwitch(argc, argv, &i, &o->encode, &version_given, &why);
    if (movie < 0) return usage(why);
    if (movie > 0) continue;
    long long n = 0;
    const std::string s = a;
    if (s == "-o" || s == "--output") {
      if (!value) return usage("-o needs an output file");
      // A second -o or --output is refused.
      if (!o->output.empty()) return usage("give one output");
      o->output = value;
    } else if (s == "--width" || s == "--height") {
      int32_t* target = s == "--width" ? &o->width : &o->height;
      if (!parse_size(value, target)) return usage(s + " needs a number of pixels (1-32768) or a percentage (1%-1000%)");
      (s == "--width" ? width_given : height_given) = true;
      o->picture_options = true;
    } else if (s == "--filter") {
      const std::string f = value ? value : "";
      if (f == "cubic") o->resample_flags = 0;
      else if (f == "triangle") o->resample_flags = GFILE_TRIANGLE;
      else if (f == "box") o->resample_flags = GFILE_BOX;
      else return usage("--filter is cubic, triangle or box");
      o->picture_options = true;
    } else if (s == "--rate" || s == "--input-rate") {
      const bool out = s == "--rate";
      if (!parse_rate(value, out ? &o->rate_num : &o->input_rate_num, out ? &o->rate_den : &o->input_rate_den))
        return usage(s + " needs frames per second, N or N/D (whole numbers from 1 to 1000000)");
      o->picture_options = true;
    } else if (s == "--start" || s == "--end") {
      // The upper bound 0xFFFFFF is 16777215, the limit named in the message.
      if (!ParseWholeNumber(value, &n) || n < 1 || n > 0xFFFFFF) return usage(s + " needs a frame number from 1 to 16777215");
      (s == "--start" ? o->start : o->end) = static_cast<int32_t>(n);
      o->picture_options = true;
    } else if (s == "--palette") {
      const std::string p = value ? value : "";
      if (p == "source") o->palette = ConvertPalette::source;
      else if (p == "shared") o->palette = ConvertPalette::shared;
      else if (p == "scene") o->palette = ConvertPalette::scene;
      else return usage("--palette is source, shared or scene");
      o->picture_options = true;
    } else if (s == "--palette-interval") {
      if (!ParseWholeNumber(value, &n) || n < 1 || n > 0x10000) return usage("--palette-interval needs a number of frames from 1 to 65536");
      o->palette_interval = static_cast<int32_t>(n);
      o->picture_options = true;
    } else if (s == "--palette-file") {
      if (!value || !*value) return usage("--palette-file needs a picture");
      o->palette_file = value;
      o->picture_options = true;
    } else if (s == "--colours" || s == "--colors") {
      if (!ParseWholeNumber(value, &n) || n < 1 || n > 256) return usage(s + " needs a number from 1 to 256");
      o->colours = static_cast<int32_t>(n);
      o->picture_options = true;
    } else if (s == "--dither") {
      const std::string d = value ? value : "";
      if (d == "auto") o->dither = 0;
      else if (d == "on") o->dither = 1;
      else if (d == "off") o->dither = 2;
      else return usage("--dither is on, off or auto");
      o->picture_options = true;
    } else if (s == "--sound-start") {
      if (!ParseWholeNumber(value, &n) || n < 0 || n > 0x7FFFFFFF) return usage("--sound-start needs milliseconds");
      o->encode.sound_start_ms = static_cast<uint32_t>(n);
      o->sound_start_given = true;
    } else if (s == "--quiet" || s == "-q") {
      o->quiet = true;
      continue;
    } else if (a[0] == '-' && a[1] != 0) {
      return usage("unknown switch " + s);
    } else {
      o->inputs.push_back(a);
      continue;
    }
    // Every branch that reaches this line consumed the next argument as its value, which it
    // already checked is present.
    ++i;  // the switch's value
  }
  if (o->inputs.empty()) return usage("convert needs at least one input");
  if (o->output.empty()) return usage("convert needs an output: -o OUTPUT");
  // A 0 on either side means open-ended, so the order is checked only when both are given.
  if (o->start && o->end && o->end < o->start) return usage("--end comes before --start");
  // One side given keeps the aspect ratio.
  if (width_given != height_given) (width_given ? o->height : o->width) = -1;
  // Run after the whole line because --sound-quality may come before --sound-coding.
  if (!CheckMovieSwitches(o->encode, &why)) return usage(why);
  const ConvertOutputKind kind = ConvertOutputKindOf(o->output);
  if (kind == ConvertOutputKind::unknown)
    return usage(o->output + ": unknown output type (.vxl, .flc, .avi, .wav, or a series: .png .bmp .jpg .tga .tif .pcx .gif)");
  // A --sound track can only go into a .vxl output; flics, series, AVI and WAV outputs refuse it.
  if (kind != ConvertOutputKind::movie && !o->encode.sound.empty())
    return usage("--sound adds tracks to movies (.vxl) only");
  // -1 tells the caller to run the conversion.
  return -1;
}

int vexil_convert_main(int argc, char** argv) {
  ConvertOptions options;
  const int code = ConvertParseArgs(argc, argv, &options);
  // 0 after help and 2 after a usage error end the command without converting.
  if (code >= 0) return code;
  // The bar is made whether or not it is wanted; ProgressWanted decides from --quiet.
  ProgressBar bar(ProgressWanted(options.quiet));
  return ConvertRun(options, &bar);
}
