// "vexil encode": command-line front of the encoder.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/vexil/commands.h"
#include "tools/vexil/encode_container.h"
#include "tools/vexil/encode_movie.h"

namespace {

const char kUsage[] =
    "usage: vexil encode IN.rawb OUT.vxl [--vxl2|--vxl4] [--ring] [--rate N] [--interlace|--double]\n"
    "                    [--sound FILE]... [--sound-coding raw|delta|transform] [--sound-quality Q]\n"
    "                    [--sound-lead MS]\n"
    "  --vxl4       compact full-block modes (default); --vxl2 for older players\n"
    "  --ring       add a ring frame so that looping restarts at frame 1\n"
    "  --rate N     N frames per second instead of the input's rate (0: as fast as possible)\n"
    "  --interlace  show each row on every second display row; --double shows each row twice\n"
    "  --sound F    add the sound F as the next sound track (up to 7): a PCM WAV file (8 or 16 bit,\n"
    "               mono or stereo, any rate), a movie's sound track or a list of sound files;\n"
    "               frame 0 carries its share and the lead, each later frame its own share, so\n"
    "               the sound stays the lead ahead of the picture\n"
    "  --sound-lead MS  how far the sound runs ahead, in milliseconds (default 1000)\n"
    "  --sound-coding raw|delta|transform  store sound as raw PCM (default), the differential\n"
    "               coding or the transform coding (16-bit sound of 16000 Hz or more; other sound\n"
    "               gets the differential coding at the same level)\n"
    "  --sound-quality Q  delta: 0-9 lossless (default 0), 10-99 ever smaller and coarser;\n"
    "               transform: 100-199 per-channel transform, 200-299 one interleaved transform,\n"
    "               the last two digits the level (default 104)\n";

int usage(const char* why) {
  fprintf(stderr, "vexil: %s\n%s", why, kUsage);
  return 2;
}

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

bool parse_int(const char* text, long long* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  *value = strtoll(text, &end, 10);
  return errno == 0 && *end == 0;
}

}  // namespace

int vexil_encode_main(int argc, char** argv) {
  EncodeOptions opt;
  const char* paths[2] = {};
  int npaths = 0;
  bool chose_version = false, chose_display = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!strcmp(a, "--vxl2") || !strcmp(a, "--vxl4")) {
      if (chose_version) return usage("choose one of --vxl2 and --vxl4");
      chose_version = true;
      opt.vxl4 = a[5] == '4';
    } else if (!strcmp(a, "--ring")) {
      opt.ring = true;
    } else if (!strcmp(a, "--interlace") || !strcmp(a, "--double")) {
      if (chose_display) return usage("choose one of --interlace and --double");
      chose_display = true;
      opt.display_flags = a[2] == 'i' ? VEXIL_HEADER_INTERLACE : VEXIL_HEADER_DOUBLE;
    } else if (!strcmp(a, "--rate")) {
      long long fps = 0;
      if (i + 1 >= argc || !parse_int(argv[i + 1], &fps) || !EncodePeriodFromRate(fps, &opt.frame_period))
        return usage("--rate needs a number of frames per second from 0 to 100000");
      opt.override_period = true;
      ++i;
    } else if (!strcmp(a, "--sound")) {
      if (i + 1 >= argc) return usage("--sound needs a WAV file");
      if (opt.sound.size() == 7) return usage("at most 7 sound tracks");
      opt.sound.push_back(argv[++i]);
    } else if (!strcmp(a, "--sound-coding")) {
      const char* c = i + 1 < argc ? argv[i + 1] : "";
      if (!strcmp(c, "raw")) opt.sound_coding = SoundCoding::raw;
      else if (!strcmp(c, "delta")) opt.sound_coding = SoundCoding::delta;
      else if (!strcmp(c, "transform")) opt.sound_coding = SoundCoding::transform;
      else return usage("--sound-coding is raw, delta or transform");
      ++i;
    } else if (!strcmp(a, "--sound-quality")) {
      long long q = 0;
      if (i + 1 >= argc || !parse_int(argv[i + 1], &q) || q < 0 || q > 299)
        return usage("--sound-quality needs a number from 0 to 299");
      opt.sound_quality = static_cast<int32_t>(q);
      ++i;
    } else if (!strcmp(a, "--sound-lead")) {
      long long ms = 0;
      if (i + 1 >= argc || !parse_int(argv[i + 1], &ms) || ms < 0 || ms > 60000)
        return usage("--sound-lead needs a number of milliseconds from 0 to 60000");
      opt.sound_lead_units = static_cast<uint32_t>(ms * 100);
      ++i;
    } else if (a[0] == '-' && a[1] != 0) {
      return usage((std::string("unknown switch ") + a).c_str());
    } else if (npaths < 2) {
      paths[npaths++] = a;
    } else {
      return usage("too many file names");
    }
  }
  if (npaths != 2) return usage("encode needs an input and an output file");
  if (opt.sound_quality >= 0) {
    if (opt.sound_coding == SoundCoding::raw) return usage("--sound-quality needs --sound-coding delta or transform");
    if (opt.sound_coding == SoundCoding::delta && opt.sound_quality > 99)
      return usage("--sound-quality of the delta coding is 0 to 99");
    if (opt.sound_coding == SoundCoding::transform && opt.sound_quality < 100)
      return usage("--sound-quality of the transform coding is 100 to 299");
  }
  opt.progress = stderr_is_terminal();

  EncodeReport report;
  std::string error;
  if (!EncodeMovie(paths[0], paths[1], opt, &report, &error)) {
    fprintf(stderr, "vexil: %s\n", error.c_str());
    return 1;
  }
  if (report.rounded_levels)
    fprintf(stderr,
            "vexil: note: %u palette level(s) in %u palette(s) were not 6-bit levels and were rounded to the "
            "nearest storable level\n",
            report.rounded_levels, report.rounded_palettes);
  if (report.sound_cut_bytes)
    fprintf(stderr, "vexil: note: %llu byte(s) of sound beyond the last frame were not stored\n",
            static_cast<unsigned long long>(report.sound_cut_bytes));
  if (report.sound_not_transformed)
    fprintf(stderr,
            "vexil: note: %u sound track(s) are 8-bit or below 16000 Hz and were stored with the differential "
            "coding\n",
            report.sound_not_transformed);
  printf("%s: %u frames%s, %u sound track(s), %llu bytes\n", paths[1], report.frames,
         opt.ring ? " plus ring frame" : "", report.sound_tracks, static_cast<unsigned long long>(report.file_bytes));
  return 0;
}
