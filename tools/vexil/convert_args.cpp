// The movie switches shared by "vexil convert" and "vexil encode".
#include "tools/vexil/convert_args.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/vexil/encode_container.h"

// In vexil_convert_usage_text this text sits between the "movie:" heading of kUsage and
// kUsageTail, so its lines are indented like theirs and it ends in a newline.
const char kMovieSwitchesUsage[] =
    "  --vxl4       compact full-block modes (default); --vxl2 for older players\n"
    "  --ring       add a ring frame so that looping restarts at frame 1\n"
    "  --interlace  show each row on every second display row; --double shows each row twice\n"
    "  --sound F    add the sound F as the next sound track (up to 7): a WAV file (8 or 16 bit, mono\n"
    "               or stereo, any rate), a raw PCM file, a movie's sound track or a list of sound\n"
    "               files; frame 0 carries its share and the lead, each later frame its own share;\n"
    "               sound past the last frame is cut, a shorter sound goes on in silence to the end\n"
    "  --sound-lead MS  how far the sound runs ahead, in milliseconds (default 1000)\n"
    "  --sound-coding raw|delta|transform  store sound as raw PCM (default), the differential\n"
    "               coding or the transform coding (16-bit sound of 16000 Hz or more; other sound\n"
    "               gets the differential coding at the same level)\n"
    "  --sound-quality Q  delta: 0-9 lossless (default 0), 10-99 ever smaller and coarser;\n"
    "               transform: 100-199 per-channel transform, 200-299 one interleaved transform,\n"
    "               the last two digits the level (default 104)\n";

// Null or empty text fails at once. strtoll accepts leading blanks and a + or - sign, so callers
// must bound the value themselves. "12x" fails because end must reach the terminator, and a number
// past the range of long long fails through ERANGE.
bool ParseWholeNumber(const char* text, long long* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtoll sets errno only on failure, so a value left over from an earlier call would otherwise
  // reject a good number.
  errno = 0;
  *value = std::strtoll(text, &end, 10);
  return errno == 0 && *end == 0;
}

// The scan starts at 1 to skip argv[0], the subcommand's own name.
bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
  return false;
}

int ParseMovieSwitch(int argc, char** argv, int* i, EncodeOptions* o, bool* version_given, std::string* why) {
  const char* a = argv[*i];
  // The next argument is read before the switch is known, so the same lookahead serves every
  // switch that takes a value; it is null when the switch comes last.
  const char* value = *i + 1 < argc ? argv[*i + 1] : nullptr;
  long long n = 0;
  if (!std::strcmp(a, "--vxl2") || !std::strcmp(a, "--vxl4")) {
    // The comma expression stores the reason and returns -1. Only whether a version was given is
    // tracked, so "--vxl4 --vxl4" is refused as well.
    if (*version_given) return *why = "choose one of --vxl2 and --vxl4", -1;
    *version_given = true;
    // Index 5 is the digit: "--vxl4"[5] is '4'.
    o->vxl4 = a[5] == '4';
  } else if (!std::strcmp(a, "--ring")) {
    o->ring = true;
  } else if (!std::strcmp(a, "--interlace") || !std::strcmp(a, "--double")) {
    // The third character tells 'i' of --interlace from 'd' of --double.
    const uint32_t flag = a[2] == 'i' ? VEXIL_HEADER_INTERLACE : VEXIL_HEADER_DOUBLE;
    // Repeating the same row switch is accepted; giving the other one after it is refused.
    if (o->display_flags && o->display_flags != flag) return *why = "choose one of --interlace and --double", -1;
    o->display_flags = flag;
  } else if (!std::strcmp(a, "--sound")) {
    if (!value) return *why = "--sound needs a sound file", -1;
    // The eighth --sound is refused.
    if (o->sound.size() == 7) return *why = "at most 7 sound tracks", -1;
    o->sound.push_back(value);
    ++*i;
  } else if (!std::strcmp(a, "--sound-coding")) {
    // A missing value becomes the empty string, so it falls through to the error.
    const char* c = value ? value : "";
    if (!std::strcmp(c, "raw")) o->sound_coding = SoundCoding::raw;
    else if (!std::strcmp(c, "delta")) o->sound_coding = SoundCoding::delta;
    else if (!std::strcmp(c, "transform")) o->sound_coding = SoundCoding::transform;
    else return *why = "--sound-coding is raw, delta or transform", -1;
    // *i advances only after the value is accepted, so it is skipped by the caller's loop.
    ++*i;
  } else if (!std::strcmp(a, "--sound-quality")) {
    if (!ParseWholeNumber(value, &n) || n < 0 || n > 299) return *why = "--sound-quality needs a number from 0 to 299", -1;
    o->sound_quality = static_cast<int32_t>(n);
    ++*i;
  } else if (!std::strcmp(a, "--sound-lead")) {
    if (!ParseWholeNumber(value, &n) || n < 0 || n > 60000)
      return *why = "--sound-lead needs a number of milliseconds from 0 to 60000", -1;
    // Stored times 100: 1000 ms gives 100000, and 60000 ms gives 6000000, which fits in 32 bits.
    o->sound_lead_units = static_cast<uint32_t>(n * 100);
    ++*i;
  } else {
    // 0 leaves *i untouched so the caller can try its own switches on the same argument.
    return 0;
  }
  return 1;
}

// A negative sound_quality passes every check. A given value (0 to 299) must fit the coding: 150
// with delta fails, 150 with transform passes, and any value with raw fails.
bool CheckMovieSwitches(const EncodeOptions& o, std::string* why) {
  if (o.sound_quality < 0) return true;
  if (o.sound_coding == SoundCoding::raw) return *why = "--sound-quality needs --sound-coding delta or transform", false;
  if (o.sound_coding == SoundCoding::delta && o.sound_quality > 99)
    return *why = "--sound-quality of the delta coding is 0 to 99", false;
  if (o.sound_coding == SoundCoding::transform && o.sound_quality < 100)
    return *why = "--sound-quality of the transform coding is 100 to 299", false;
  return true;
}
