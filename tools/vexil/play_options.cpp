// "vexil play": reading its command line.
#include "tools/vexil/play_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The usage text is printed whole for --help and after the reason when an argument is bad.
const char kUsage[] =
    "usage: vexil play MOVIE.vxl... [--scale 1|2] [--smooth|--interlace] [--fullscreen] [--position X,Y]\n"
    "                  [--tracks LIST|--mute] [--sound-only] [--loop N] [--rate N|--fast] [--preload]\n"
    "                  [--no-skip] [--summary] [--show-frame]\n"
    "  --scale 2     show every pixel as 2x2; --smooth and --interlace are 2x with smoothed in-between\n"
    "                pixels or every second row black\n"
    "  --fullscreen  the whole screen, the picture in the middle\n"
    "  --position X,Y  the window's place on the desktop (default: centred)\n"
    "  --tracks LIST the sound tracks to play, as numbers 0-6 (\"0,2\"); default all; --mute plays none\n"
    "  --sound-only  the sound alone, with a progress bar\n"
    "  --loop N      play N times (0: until Esc); with several files the list repeats\n"
    "  --rate N      N frames per second instead of the movie's own; --fast: no frame timing\n"
    "  --preload     read the whole movie before playing; --no-skip never skips late frames\n"
    "  --summary     print the playback summary after the last file\n"
    "  --show-frame  the frame number in the window title\n"
    "keys: space pauses and resumes, Enter steps one frame while paused, '.' goes to the next file,\n"
    "Esc or closing the window quits\n";

// A whole decimal number from lo to hi.
bool parse_number(const char* text, long lo, long hi, long* value) {
  // Null or empty text fails. strtol's range error, trailing characters and values outside lo..hi
  // fail too, so "12x", or "-1" with lo 0, are refused. Leading spaces and a sign are still
  // accepted by strtol.
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
  *value = v;
  return true;
}

// "0,2,5": the track bits of the numbers.
bool parse_tracks(const std::string& text, uint32_t* flags) {
  // Splits the text on commas. The loop runs while i equals the size, so an empty list or a
  // trailing comma leaves an empty piece, which fails. For example, "0,2" gives the pieces "0" and
  // "2" and sets VEXIL_TRACK0 shifted by 0 and by 2. A repeated number sets the same bit again.
  uint32_t bits = 0;
  size_t i = 0;
  while (i <= text.size()) {
    size_t comma = text.find(',', i);
    if (comma == std::string::npos) comma = text.size();
    long k = 0;
    if (!parse_number(text.substr(i, comma - i).c_str(), 0, 6, &k)) return false;
    bits |= VEXIL_TRACK0 << k;
    // After the last piece, comma equals the size, so i becomes size + 1 and the loop ends.
    i = comma + 1;
  }
  *flags = bits;
  return true;
}

// Splits at the first comma, and both halves must be whole numbers from 0 to 65535. With "1,5,6"
// the y part is "5,6", which fails.
bool parse_position(const std::string& text, int32_t* x, int32_t* y) {
  const size_t comma = text.find(',');
  long vx = 0, vy = 0;
  if (comma == std::string::npos || !parse_number(text.substr(0, comma).c_str(), 0, 65535, &vx) ||
      !parse_number(text.substr(comma + 1).c_str(), 0, 65535, &vy))
    return false;
  *x = static_cast<int32_t>(vx);
  *y = static_cast<int32_t>(vy);
  return true;
}

}  // namespace

const char* play_usage_text() { return kUsage; }

// Switches are read in one pass. Conflicts, the scale and the rate override are settled after the
// loop, so the order of different switches does not matter. A repeated valued switch keeps its
// last value.
bool play_parse_args(int argc, char** argv, PlayOptions* o, bool* help, std::string* error) {
  *help = false;
  long scale = 1;
  bool scale_given = false;
  bool smooth = false, interlace = false, tracks = false, mute = false, rate = false, fast = false;
  // Takes the next argument as the switch's value and moves i past it. At the end of argv it sets
  // the error and returns null.
  auto value = [&](int* i, const char* name) -> const char* {
    if (*i + 1 >= argc) {
      *error = std::string(name) + " needs a value";
      return nullptr;
    }
    return argv[++*i];
  };
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = nullptr;
    // Returns at once, so arguments after --help are not checked and no file is required.
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
      *help = true;
      return true;
    } else if (!std::strcmp(a, "--scale")) {
      if (!(v = value(&i, a))) return false;
      // The comma expression stores the reason and then yields false.
      if (!parse_number(v, 1, 2, &scale)) return *error = "--scale is 1 or 2", false;
      scale_given = true;
    } else if (!std::strcmp(a, "--smooth")) {
      smooth = true;
    } else if (!std::strcmp(a, "--interlace")) {
      interlace = true;
    } else if (!std::strcmp(a, "--fullscreen")) {
      o->fullscreen = true;
    } else if (!std::strcmp(a, "--position")) {
      if (!(v = value(&i, a))) return false;
      if (!parse_position(v, &o->x, &o->y)) return *error = "--position needs X,Y in pixels", false;
    } else if (!std::strcmp(a, "--tracks")) {
      if (!(v = value(&i, a))) return false;
      uint32_t bits = 0;
      if (!parse_tracks(v, &bits)) return *error = "--tracks needs track numbers from 0 to 6, as in 0,2", false;
      // Replaces only the track bits, keeping the preload and no-skip bits already set.
      o->open_flags = (o->open_flags & ~VEXIL_ALL_TRACKS) | bits;
      tracks = true;
    } else if (!std::strcmp(a, "--mute")) {
      o->open_flags &= ~VEXIL_ALL_TRACKS;
      mute = true;
    } else if (!std::strcmp(a, "--sound-only")) {
      o->sound_only = true;
    } else if (!std::strcmp(a, "--loop")) {
      long n = 0;
      if (!(v = value(&i, a))) return false;
      if (!parse_number(v, 0, 0x7FFFFFFF, &n)) return *error = "--loop needs a number of passes (0: without end)", false;
      // A count of 0 becomes -1, the value for without end. The upper limit keeps n within
      // int32_t.
      o->loop_count = n == 0 ? -1 : static_cast<int32_t>(n);
    } else if (!std::strcmp(a, "--rate")) {
      long n = 0;
      if (!(v = value(&i, a))) return false;
      if (!parse_number(v, 1, 100000, &n)) return *error = "--rate needs frames per second from 1 to 100000", false;
      o->frame_rate = static_cast<int32_t>(n);
      rate = true;
    } else if (!std::strcmp(a, "--fast")) {
      o->frame_rate = 0;
      fast = true;
    } else if (!std::strcmp(a, "--preload")) {
      o->open_flags |= VEXIL_PRELOAD;
    } else if (!std::strcmp(a, "--no-skip")) {
      o->open_flags |= VEXIL_NO_SKIP;
    } else if (!std::strcmp(a, "--summary")) {
      o->summary = true;
    } else if (!std::strcmp(a, "--show-frame")) {
      o->frame_caption = true;
    } else if (a[0] == '-' && a[1] != 0) {
      *error = std::string("unknown switch ") + a;
      return false;
    } else {
      o->files.push_back(a);
    }
  }
  if (smooth && interlace) return *error = "choose one of --smooth and --interlace", false;
  // --smooth or --interlace on their own imply 2x. Only an explicit --scale 1 conflicts with them;
  // --scale 2 is allowed.
  if ((smooth || interlace) && scale_given && scale == 1)
    return *error = "--smooth and --interlace show the picture at 2x, not with --scale 1", false;
  if (tracks && mute) return *error = "choose one of --tracks and --mute", false;
  if (rate && fast) return *error = "choose one of --rate and --fast", false;
  if (o->files.empty()) return *error = "play needs at least one movie", false;
  // Smooth and interlace come before plain 2x because each already includes the 2x flag.
  if (smooth) o->scale = PLAY_SCALE_2X_SMOOTH;
  else if (interlace) o->scale = PLAY_SCALE_2X_INTERLACE;
  else if (scale == 2) o->scale = PLAY_SCALE_2X;
  // Both --rate and --fast move frame_rate away from -1, so either one sets the override flag.
  // Without them the file's own rate is used.
  if (o->frame_rate != -1) o->open_flags |= VEXIL_OVERRIDE_RATE;
  return true;
}
