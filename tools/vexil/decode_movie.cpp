// The decoder side of the vexil tool: a movie back to raw frames through the runtime's own stepping.
#include "tools/vexil/decode_movie.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "tools/vexil/rawb.h"
#include "tools/vexil/wav.h"

namespace {

// Closes the movie however the decode ends.
struct MovieCloser {
  VexilMovie* movie;
  ~MovieCloser() { VexilClose(movie); }
};

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Sound tracks present in the header: descriptor bit 30 or 26 and a rate.
bool track_present(uint32_t format) { return (format & 0x44000000u) && (format & 0xFFFFFF); }

uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Largest sound chunk the decoder accepts; a larger stated size comes from a damaged file.
constexpr uint32_t kMaxChunkPcm = 64u << 20;

// Appends the current frame's chunk of track k to sound. False for a damaged chunk.
bool take_sound(VexilMovie* movie, uint32_t k, WavSound* sound, std::vector<uint8_t>* scratch) {
  const uint8_t* chunk = movie->sound_chunk[k];
  if (!chunk) return true;
  const uint32_t len = get_u32(chunk);
  uint32_t need = len - 4;
  if (movie->track_format[k] & 0x80000000u) {
    need = len >= 8 ? get_u32(chunk + 4) : 0;
    if (need == 0xFFFFFFFFu) need = 0;
    // Transform blocks may run past the stated size by up to one block.
    if (movie->track_format[k] & 0x0C000000u) need += 65536;
  }
  if (need > kMaxChunkPcm) return false;
  scratch->resize(need ? need : 1);
  const uint32_t got = VexilDecodeSoundChunkInto(movie, VEXIL_TRACK0 << k, scratch->data(), need);
  if (sound->pcm.size() + got > WAV_MAX_PCM) return false;
  sound->pcm.insert(sound->pcm.end(), scratch->begin(), scratch->begin() + got);
  return true;
}

}  // namespace

std::string DecodeTrackPath(const std::string& out_path, uint32_t k) {
  std::string base = out_path;
  const size_t dot = base.find_last_of('.');
  const size_t sep = base.find_last_of("/\\");
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) base.resize(dot);
  return base + ".track" + std::to_string(k) + ".wav";
}

int32_t DecodeRateFromPeriod(int32_t frame_period) {
  if (frame_period == INT32_MIN) return 0;
  return -frame_period;
}

bool DecodeMovie(const std::string& in_path, const std::string& out_path, const DecodeOptions& options,
                 DecodeReport* report, std::string* error) {
  DecodeReport local;
  DecodeReport& rep = report ? *report : local;
  rep = DecodeReport();

  // The runtime gives no reason for a failed open; tell a missing file from a damaged one.
  if (FILE* probe = fopen(in_path.c_str(), "rb")) {
    fclose(probe);
  } else {
    return fail(error, "cannot open " + in_path);
  }
  const uint32_t flags = VEXIL_Y_NONE | (options.preload ? VEXIL_PRELOAD : 0);
  VexilMovie* movie = VexilOpen(in_path.c_str(), flags, 0xFFFFFFFFu);
  if (!movie) return fail(error, in_path + " is not a readable Vexilor movie");
  MovieCloser closer{movie};

  rep.width = movie->width;
  rep.height = movie->height;
  rep.rate_code = DecodeRateFromPeriod(movie->frame_period);
  if (movie->width > RAWB_MAX_SIDE || movie->height > RAWB_MAX_SIDE)
    return fail(error, in_path + ": frame size is too large for a raw frame file");
  if (movie->frame_count == 0) return fail(error, in_path + " has no frames");

  std::vector<uint8_t> picture(static_cast<size_t>(movie->width) * movie->height, 0);
  if (!VexilSetOutputBuffer(movie, 0, 0, static_cast<int32_t>(movie->width), static_cast<int32_t>(movie->height),
                            picture.data(), VEXIL_OUTPUT_8BIT))
    return fail(error, in_path + ": the runtime refused the output buffer");

  WavSound sounds[7];
  for (uint32_t k = 0; k < 7; ++k) {
    const uint32_t format = movie->track_format[k];
    if (!track_present(format)) continue;
    sounds[k].rate = format & 0xFFFFFF;
    sounds[k].channels = (format & (1u << 28)) ? 2 : 1;
    sounds[k].bits = (format & (1u << 29)) ? 16 : 8;
  }
  std::vector<uint8_t> scratch;

  bool written = false;
  {
    RawbWriter out;
    if (!out.open(out_path, movie->width, movie->height, rep.rate_code))
      return fail(error, "cannot create " + out_path);
    uint8_t last_palette[768];
    bool ok = true;
    std::string why;
    for (uint32_t i = 0; i < movie->frame_count && ok; ++i) {
      if (i > 0) VexilAdvanceFrame(movie);
      if (!movie->read_failed) VexilDecodeFrame(movie);
      if (movie->read_failed) {
        why = in_path + ": the file ends inside frame " + std::to_string(i + 1) + " of " +
              std::to_string(movie->frame_count);
        ok = false;
        break;
      }
      if (i == 0 || memcmp(last_palette, movie->palette, 768) != 0) {
        memcpy(last_palette, movie->palette, 768);
        ok = out.put_palette(last_palette);
        ++rep.palette_records;
      }
      for (uint32_t k = 0; k < 7 && ok; ++k) {
        if (sounds[k].rate && !take_sound(movie, k, &sounds[k], &scratch)) {
          why = in_path + ": damaged sound chunk of track " + std::to_string(k) + " in frame " + std::to_string(i + 1);
          ok = false;
        }
      }
      ok = ok && out.put_frame(picture.data());
      if (!ok && why.empty()) why = "cannot write " + out_path;
      if (ok) ++rep.frames;
    }
    ok = out.finish() && ok;
    if (!ok && why.empty()) why = "cannot write " + out_path;
    for (uint32_t k = 0; k < 7 && ok; ++k) {
      if (!sounds[k].rate) continue;
      WavSound& s = sounds[k];
      s.pcm.resize(s.pcm.size() - s.pcm.size() % s.frame_bytes());
      ok = WavWrite(DecodeTrackPath(out_path, k), s, &why);
      if (ok) ++rep.sound_tracks;
    }
    if (!ok)
      for (uint32_t k = 0; k < 7; ++k) std::remove(DecodeTrackPath(out_path, k).c_str());
    written = ok;
    if (!ok) fail(error, why);
  }
  // Leave nothing behind the caller could mistake for a decoded movie.
  if (!written) std::remove(out_path.c_str());
  return written;
}
