// "vexil convert" proper: checks the names, picks the path (a raw frame file straight into the encoder,
// any other input through the graphics input, or an export), writes under a temporary name and moves
// the finished file into place.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tools/vexil/convert.h"
#include "tools/vexil/convert_job.h"
#include "tools/vexil/progress.h"

std::string ConvertUpperExtension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = name.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext;
}

namespace {

// Whether the file starts with the raw frame file's magic.
bool is_raw_frame_file(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  char magic[4] = {};
  const bool ok = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "RAWB", 4) == 0;
  std::fclose(f);
  return ok;
}

// Removes a temporary file when it goes out of scope.
struct TempFile {
  std::string name;
  ~TempFile() {
    if (!name.empty()) plat_file_delete(name.c_str());
  }
};

int fail(const std::string& why) {
  std::fprintf(stderr, "vexil: %s\n", why.c_str());
  return 1;
}

// The rounding note concerns palettes the user made; computed palettes are rounded as a matter of course.
void print_notes(const EncodeReport& report, bool direct) {
  if (direct && report.rounded_levels)
    std::fprintf(stderr,
                 "vexil: note: %u palette level(s) in %u palette(s) were not 6-bit levels and were rounded to the "
                 "nearest storable level\n",
                 report.rounded_levels, report.rounded_palettes);
  if (report.sound_cut_bytes)
    std::fprintf(stderr, "vexil: note: %llu byte(s) of sound beyond the last frame were not stored\n",
                 static_cast<unsigned long long>(report.sound_cut_bytes));
  if (report.sound_not_transformed)
    std::fprintf(stderr,
                 "vexil: note: %u sound track(s) are 8-bit or below 16000 Hz and were stored with the differential "
                 "coding\n",
                 report.sound_not_transformed);
}

}  // namespace

ConvertOutputKind ConvertOutputKindOf(const std::string& name) {
  const std::string ext = ConvertUpperExtension(name);
  if (ext == ".VXL") return ConvertOutputKind::movie;
  if (ext == ".FLC") return ConvertOutputKind::flic;
  if (ext == ".AVI") return ConvertOutputKind::avi;
  if (ext == ".WAV") return ConvertOutputKind::wav;
  for (const char* still : {".PNG", ".BMP", ".JPG", ".TGA", ".TIF", ".PCX", ".GIF"})
    if (ext == still) return ConvertOutputKind::stills;
  return ConvertOutputKind::unknown;
}

std::string ConvertTempName(const std::string& path) {
  // The same folder (so the final rename stays on one file system) and the same extension.
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = has_ext ? path.substr(0, dot) : path;
  const std::string ext = has_ext ? path.substr(dot) : "";
  return stem + ".vexil-part" + ext;
}

int ConvertRun(const ConvertOptions& o, ProgressBar* progress) {
  // Outputs never replace one of their own inputs.
  std::vector<std::string> inputs = o.inputs;
  for (const std::string& s : o.encode.sound) inputs.push_back(s);
  if (!o.palette_file.empty()) inputs.push_back(o.palette_file);
  const std::string temp = ConvertTempName(o.output);
  for (const std::string& in : inputs) {
    if (in == o.output || ConvertSameFile(in, o.output))
      return fail(in + " is also the output; choose another output name");
    if (ConvertSameFile(in, temp)) return fail(in + " is in the way of the temporary output " + temp);
  }

  const ConvertOutputKind kind = o.force_movie ? ConvertOutputKind::movie : ConvertOutputKindOf(o.output);
  ConvertJob job;
  job.options = &o;
  job.progress = progress;
  ConvertSetJob(&job);
  struct Unset {
    ~Unset() { ConvertSetJob(nullptr); }
  } unset;

  if (kind != ConvertOutputKind::movie) {
#ifdef VEXIL_ENCODER_ONLY
    return fail(o.output + ": this build writes only Vexilor movies");
#else
    if (!ConvertExport(&job, kind)) return fail(job.error);
    return 0;
#endif
  }

  EncodeOptions encode = o.encode;
  encode.progress = progress;
  TempFile frames;
  std::string source = o.inputs[0];
  const bool direct = o.inputs.size() == 1 && !o.picture_options && is_raw_frame_file(source);
  if (!direct) {
#ifdef VEXIL_ENCODER_ONLY
    return fail(source + ": this build reads only raw frame files");
#else
    frames.name = ConvertTempName(o.output) + ".frames";
    uint32_t timing_num = 0, timing_den = 0;
    if (!ConvertPicturesToRawb(&job, frames.name, &timing_num, &timing_den)) return fail(job.error);
    // Sound from the time of the first frame taken, unless asked otherwise.
    if (!o.sound_start_given && o.start > 1 && timing_num)
      encode.sound_start_ms = static_cast<uint32_t>(uint64_t(o.start - 1) * 1000 * timing_den / timing_num);
    source = frames.name;
#endif
  }

  TempFile movie{temp};
  EncodeReport report;
  std::string error;
  if (!EncodeMovie(source, temp, encode, &report, &error)) {
    // The encoder names the raw frame file it read; the user named another.
    if (!direct) {
      const size_t at = error.find(frames.name);
      if (at != std::string::npos) error.replace(at, frames.name.size(), o.inputs[0]);
    }
    return fail(error);
  }
  if (!ConvertReplaceFile(temp, o.output)) return fail("cannot write " + o.output + " (from " + temp + ")");
  movie.name.clear();
  print_notes(report, direct);
  if (!o.quiet)
    std::printf("%s: %u frames%s, %u sound track(s), %llu bytes\n", o.output.c_str(), report.frames,
                o.encode.ring ? " plus ring frame" : "", report.sound_tracks,
                static_cast<unsigned long long>(report.file_bytes));
  return 0;
}
