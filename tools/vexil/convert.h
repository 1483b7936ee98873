// "vexil convert": pictures and sound of any input the media library reads turned into a Vexilor movie,
// and movies (or any other input) turned into flics, still-image series, AVI files and WAV tracks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vexil/encode_movie.h"

class ProgressBar;

// How the palette of 8-bit frames is chosen.
enum class ConvertPalette {
  source,  // the source's own palettes where it has them and is not scaled, else one palette for all
  shared,  // one palette computed from every frame (or one per --palette-interval frames)
  scene,   // computed, with a new analysis window wherever the source's palette changes
};

struct ConvertOptions {
  std::vector<std::string> inputs;  // one input, or several joined in order
  std::string output;               // ".vxl": a movie; otherwise by extension (see ConvertOutputKind)
  // Picture geometry: the graphics input's width and height arguments (0 the source's, -1 keep the
  // aspect ratio from the other, below -1000 per mille of the source).
  int32_t width = 0, height = 0;
  uint32_t resample_flags = 0;      // GFILE_TRIANGLE or GFILE_BOX; 0 the cubic filter
  // Frame rates as fractions (0/0: the file's): the rate the source frames follow each other at, and
  // the rate of the output (frames are repeated or dropped to reach it).
  int32_t input_rate_num = 0, input_rate_den = 0;
  int32_t rate_num = 0, rate_den = 0;
  int32_t start = 0, end = 0;       // 1-based first and last source frame; 0 all
  ConvertPalette palette = ConvertPalette::source;
  int32_t palette_interval = 0;     // frames per palette; 0 one for the whole input
  int32_t colours = 256;            // palette entries the frames may use (1..256)
  std::string palette_file;         // a picture whose colours give the palette
  int32_t dither = 0;               // the smooth-area dither: 0 automatic, 1 always, 2 never
  bool picture_options = false;     // any of the above was given (raw frame files then take the graphics input)
  EncodeOptions encode;             // movie options: variant, ring frame, rows, sound tracks and coding
  bool sound_start_given = false;   // encode.sound_start_ms was given, not derived from start
  bool quiet = false;               // no progress bar and no summary line
  bool force_movie = false;         // write a movie whatever the output's extension (vexil encode)
};

// Output kinds by the output name's extension.
enum class ConvertOutputKind { movie, flic, stills, avi, wav, unknown };
ConvertOutputKind ConvertOutputKindOf(const std::string& name);

// Runs the conversion. Returns the exit code (0 done, 1 an input or output failed, with one line
// "vexil: ..." on stderr naming the file and frame); the output is written under a temporary name and
// takes its name only when complete, so a failure leaves an existing output as it was.
int ConvertRun(const ConvertOptions& options, ProgressBar* progress);

// Parses the arguments of "vexil convert" (argv[0] is "convert"). Returns -1 when the conversion should
// run, else the exit code (0 after --help, 2 after a usage error, reported on stderr).
int ConvertParseArgs(int argc, char** argv, ConvertOptions* options);

// Files: whether two names are the same existing file (device and inode, or volume and file index on
// Windows); a temporary name next to path that keeps its extension; moving a finished temporary file
// over the final name.
bool ConvertSameFile(const std::string& a, const std::string& b);
std::string ConvertTempName(const std::string& path);
bool ConvertReplaceFile(const std::string& from, const std::string& to);
