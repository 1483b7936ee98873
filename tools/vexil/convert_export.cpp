// "vexil convert" to other formats: the frames of any input through the output writer (a flic, a
// numbered still-image series or an AVI file), and its sound tracks as WAV files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "media/input/gfile.h"
#include "media/output/ogfile.h"
#include "media/output/writers.h"
#include "media/sound/sfile.h"
#include "platform/platform.h"
#include "tools/vexil/convert_job.h"
#include "tools/vexil/decode_movie.h"
#include "tools/vexil/progress.h"
#include "tools/vexil/wav.h"

namespace {


struct SFileCloser {
  void operator()(SFILE* s) const { SFileClose(s); }
};
using SFilePtr = std::unique_ptr<SFILE, SFileCloser>;

// "out%04d.png" and "out%d.png" name the series "out.png" would (the writer numbers the files itself).
std::string series_name(const std::string& name) {
  const size_t at = name.find('%');
  if (at == std::string::npos) return name;
  size_t i = at + 1;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i < name.size() && (name[i] == 'd' || name[i] == 'i')) return name.substr(0, at) + name.substr(i + 1);
  return name;
}

// The sound tracks of the input: track numbers for the sound input (1-based), none without sound.
std::vector<uint32_t> sound_tracks(const GFILE* g) {
  std::vector<uint32_t> tracks;
  if (g->type == GFILE_TYPE_VEXILOR) {
    for (uint32_t k = 0; k < 7; ++k)
      if (g->track_format[k]) tracks.push_back(k + 1);
  } else if (g->has_sound) {
    tracks.push_back(0);  // the first track with sound
  }
  return tracks;
}

// Writes one sound track of the job's input as a WAV file, cut like the frames.
bool write_track(ConvertJob* job, uint32_t track, const std::string& path) {
  const ConvertOptions& o = *job->options;
  job->error.clear();
  // The sound input cuts a movie's sound at video frames given as negative numbers.
  SFilePtr s(SFileOpen(job->input_name.c_str(), 0, 0, 0, o.start > 1 ? -o.start : 0, o.end > 0 ? -(o.end + 1) : 0,
                       track, 0, 0, 0, ConvertMessage));
  if (!s) {
    job->error = job->shown_name + ": sound track " + std::to_string(track) + ": " +
                 (job->error.empty() ? "cannot be read" : job->error);
    return false;
  }
  WavSound wav;
  wav.rate = s->rate;
  wav.bits = s->bits;
  wav.channels = s->channels;
  std::vector<uint8_t> buffer(65536 - 65536 % (s->block ? s->block : 1));
  for (;;) {
    const uint32_t got = SFileGet(s.get(), buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (wav.pcm.size() + got > WAV_MAX_PCM) {
      job->error = job->shown_name + ": sound track " + std::to_string(track) + " is too long for a WAV file";
      return false;
    }
    wav.pcm.insert(wav.pcm.end(), buffer.begin(), buffer.begin() + got);
    if (got < buffer.size()) break;
  }
  std::string why;
  const std::string temp = ConvertTempName(path);
  if (!WavWrite(temp, wav, &why)) {
    job->error = why;
    return false;
  }
  if (!ConvertReplaceFile(temp, path)) {
    plat_file_delete(temp.c_str());
    job->error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool ConvertExport(ConvertJob* job, ConvertOutputKind kind) {
  const ConvertOptions& o = *job->options;
  if (kind == ConvertOutputKind::unknown) {
    job->error = o.output + ": unknown output type (use .vxl, .flc, .avi, .wav, or a still-image series "
                 ".png, .bmp, .jpg, .tga, .tif, .pcx, .gif)";
    return false;
  }
  // 8-bit frames keep the source's own palettes; sources of more colours go out in 32 bits where the
  // output takes them.
  const std::string ext = ConvertUpperExtension(o.output);
  const bool eight_only = kind == ConvertOutputKind::flic || ext == ".PCX" || ext == ".GIF";
  const uint32_t mode = o.palette == ConvertPalette::source ? 0 : o.palette == ConvertPalette::scene ? 2 : 1;
  GFilePtr g(ConvertOpenPictures(job, mode + 1, 0, 0));
  if (!g) return false;
  const bool computed = o.palette != ConvertPalette::source || !o.palette_file.empty() || o.palette_interval;
  if (!eight_only && !computed && g->source_bits > 8 && kind != ConvertOutputKind::wav) {
    g.reset();
    g.reset(ConvertOpenPictures(job, 0, 0, 0));
    if (!g) return false;
  }
  const std::vector<uint32_t> tracks = sound_tracks(g.get());

  if (kind == ConvertOutputKind::wav) {
    if (tracks.empty()) {
      job->error = job->shown_name + ": holds no sound";
      return false;
    }
    if (!write_track(job, tracks[0], o.output)) return false;
    if (!o.quiet) std::printf("%s: sound track %u\n", o.output.c_str(), tracks[0] ? tracks[0] : 1);
    return true;
  }
  if (g->type == GFILE_TYPE_SOUND) {
    job->error = job->shown_name + ": holds sound only; write it to a .wav file";
    return false;
  }

  const bool series = kind == ConvertOutputKind::stills;
  const std::string final_name = series ? series_name(o.output) : o.output;
  const std::string write_name = series ? final_name : ConvertTempName(final_name);
  const uint32_t count = g->out_count;
  job->error.clear();
  // Canvas rows are whole 32-bit words apart (in pixels: the width rounded up to 4) in both depths.
  const int32_t pitch = (g->canvas_width + 3) & ~3;
  OGFILE* out = OGFileCreate(nullptr, write_name.c_str(), count, int32_t(g->out_num), int32_t(g->out_den), g->canvas_width,
                             g->canvas_height, pitch, ConvertMessage,
                             OGFILE_QUIET | OGFILE_OVERWRITE, g->flags & GFILE_PALETTE_MASK);
  if (!out) {
    job->error = final_name + ": " + (job->error.empty() ? "cannot create" : job->error);
    return false;
  }
  // An AVI carries the first sound track inside too, submitted frame by frame as the writer asks.
  SFilePtr avi_sound;
  std::vector<uint8_t> sound_buffer;
  if (kind == ConvertOutputKind::avi && !tracks.empty()) {
    avi_sound.reset(SFileOpen(job->input_name.c_str(), 0, 0, 0, o.start > 1 ? -o.start : 0, o.end > 0 ? -(o.end + 1) : 0,
                              tracks[0], 0, 0, 0, ConvertMessage));
  }
  if (job->progress) job->progress->start("writing", count);
  bool ok = true;
  for (uint32_t n = 1; n <= count && ok; ++n) {
    job->frame = n;
    job->damaged = false;
    if (!GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0) || job->damaged) {
      job->error = ConvertFrameError(*job, n);
      ok = false;
      break;
    }
    if (avi_sound) {
      const SFILE* a = avi_sound.get();
      const uint32_t amount = OGFilePutSoundAmount(out, int32_t(a->rate), int32_t(a->bits), int32_t(a->channels));
      if (sound_buffer.size() < amount) sound_buffer.resize(amount);
      const uint32_t got = amount ? SFileGet(avi_sound.get(), sound_buffer.data(), amount) : 0;
      if (got) OGFilePutSound(out, sound_buffer.data(), got);
    }
    OGFilePut(out, g->output, g->palette);
    if (out->error) {
      job->error = final_name + ": cannot write frame " + std::to_string(n) + " (disk full?)";
      ok = false;
    }
    if (job->progress) job->progress->update(n);
  }
  job->frame = 0;
  if (job->progress) job->progress->finish();
  if (!ok) {
    // Nothing half-written stays: the temporary file, or the pictures of the series written so far.
    std::vector<std::string> written;
    char name[OGFILE_NAME_SIZE];
    for (uint32_t n = 0; series && n < out->frames; ++n)
      if (og_series_name(out, n, name)) written.push_back(name);
    OGFileClose(out);
    if (!series) written.push_back(write_name);
    for (const std::string& w : written) plat_file_delete(w.c_str());
    return false;
  }
  const uint64_t bytes = OGFileClose(out);
  if (!series && (bytes == 0 || !ConvertReplaceFile(write_name, final_name))) {
    plat_file_delete(write_name.c_str());
    job->error = "cannot write " + final_name;
    return false;
  }
  uint32_t written_tracks = 0;
  for (size_t k = 0; k < tracks.size(); ++k) {
    const uint32_t index = tracks[k] ? tracks[k] - 1 : 0;
    if (!write_track(job, tracks[k], DecodeTrackPath(final_name, index))) return false;
    ++written_tracks;
  }
  if (!o.quiet)
    std::printf("%s: %u frames of %dx%d, %u sound track(s) as WAV, %llu bytes\n", final_name.c_str(), count,
                g->canvas_width, g->canvas_height, written_tracks, static_cast<unsigned long long>(bytes));
  return true;
}
