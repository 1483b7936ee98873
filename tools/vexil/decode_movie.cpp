// The decoder side of the vexil tool: a movie back to raw frames through the runtime's own stepping.
#include "tools/vexil/decode_movie.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "tools/vexil/file_bytes.h"
#include "tools/vexil/rawb.h"
#include "tools/vexil/wav.h"

namespace {

// Closes the movie however the decode ends.
struct MovieCloser {
  // Built only after VexilOpen returned a movie, so the destructor always closes an open one.
  VexilMovie* movie;
  ~MovieCloser() { VexilClose(movie); }
};

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Largest sound chunk the decoder accepts; a larger stated size comes from a damaged file.
constexpr uint32_t kMaxChunkPcm = 64u << 20;

// Appends the current frame's chunk of track k to sound. False for a damaged chunk.
bool take_sound(VexilMovie* movie, uint32_t k, WavSound* sound, std::vector<uint8_t>* scratch) {
  // A null chunk means this frame carries nothing for track k, which is not damage.
  const uint8_t* chunk = movie->sound_chunk[k];
  if (!chunk) return true;
  const uint32_t format = movie->track_format[k];
  const uint32_t len = load_le32(chunk);
  // An uncompressed chunk's length word counts its own 4 bytes, so 1028 gives 1024 bytes of PCM; a
  // length below 4 wraps to a huge value that the size check rejects.
  uint32_t need = len - 4;
  if (format & VEXIL_TRACK_COMPRESSED) {
    // A compressed chunk states its decoded size in its second word; a chunk too short to hold it,
    // or an all-ones size, asks for nothing.
    need = len >= 8 ? load_le32(chunk + 4) : 0;
    if (need == 0xFFFFFFFFu) need = 0;
    // Transform blocks may run past the stated size by up to one block.
    if (format & VEXIL_TRACK_TRANSFORM) need += 65536;
  }
  if (need > kMaxChunkPcm) return false;
  // At least one byte, so the buffer handed to the decoder exists even when need is 0.
  scratch->resize(need ? need : 1);
  const uint32_t got = VexilDecodeSoundChunkInto(movie, VEXIL_TRACK0 << k, scratch->data(), need);
  // A track that would outgrow what a WAV file holds is reported as a damaged chunk.
  if (sound->pcm.size() + got > WAV_MAX_PCM) return false;
  sound->pcm.insert(sound->pcm.end(), scratch->begin(), scratch->begin() + got);
  return true;
}

}  // namespace

// The extension is dropped only when its dot follows the last separator, so "out.d/movie" becomes
// "out.d/movie.track0.wav".
std::string DecodeTrackPath(const std::string& out_path, uint32_t k) {
  std::string base = out_path;
  const size_t dot = base.find_last_of('.');
  const size_t sep = base.find_last_of("/\\");
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) base.resize(dot);
  return base + ".track" + std::to_string(k) + ".wav";
}

int32_t DecodeRateFromPeriod(int32_t frame_period) {
  // INT32_MIN has no negation in int32_t, so it maps to 0; any other period gives its negation as
  // the rate code.
  if (frame_period == INT32_MIN) return 0;
  return -frame_period;
}

std::string DecodeTruncation(const VexilMovie* movie) {
  const uint32_t intact = VexilIntactFrames(movie);
  if (!movie || intact == movie_table_entries(movie)) return std::string();
  // All frames are intact but the table has more entries, so the missing one lies past the frames;
  // otherwise 9 intact of 20 reads "truncated at frame 10 of 20".
  if (intact == movie->frame_count) return "truncated in its ring frame";
  return "truncated at frame " + std::to_string(intact + 1) + " of " + std::to_string(movie->frame_count);
}

std::string DecodeDamageText(uint32_t what) {
  static const struct {
    uint32_t bit;
    const char* text;
  } kParts[] = {
      {VEXIL_DAMAGE_CHUNKS, "its chunks do not fit the frame"},
      {VEXIL_DAMAGE_VIDEO, "its video data runs out before the last block"},
      {VEXIL_DAMAGE_SOUND, "a sound chunk runs out before its stated size"},
  };
  // The texts of the set bits, in table order and joined by "; "; bits not in the table are
  // ignored and 0 gives "".
  std::string text;
  for (const auto& p : kParts) {
    if (!(what & p.bit)) continue;
    if (!text.empty()) text += "; ";
    text += p.text;
  }
  return text;
}

bool DecodeMovie(const std::string& in_path, const std::string& out_path, const DecodeOptions& options,
                 DecodeReport* report, std::string* error) {
  DecodeReport local;
  DecodeReport& rep = report ? *report : local;
  // A reused report carries nothing from an earlier decode.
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
  rep.frame_count = movie->frame_count;
  rep.rate_code = DecodeRateFromPeriod(movie->frame_period);
  // Taken from the table before decoding; the frame loop replaces it if a read fails.
  rep.truncation = DecodeTruncation(movie);
  // Checked before any output file is created, so nothing is left to remove.
  if (movie->width > RAWB_MAX_SIDE || movie->height > RAWB_MAX_SIDE)
    return fail(error, in_path + ": frame size is too large for a raw frame file");

  // An absent track keeps rate 0, which the later loops use to skip it.
  WavSound sounds[7];
  std::vector<std::string> outputs = {out_path};
  for (uint32_t k = 0; k < 7; ++k) {
    const uint32_t format = movie->track_format[k];
    if (!vexil_track_present(format)) continue;
    sounds[k].rate = format & VEXIL_TRACK_RATE_MASK;
    sounds[k].channels = vexil_track_channels(format);
    sounds[k].bits = 8 * vexil_track_sample_bytes(format);
    outputs.push_back(DecodeTrackPath(out_path, k));
  }
  std::string same;
  // No output, neither the frame file nor a track WAV, may be the input movie; checked before
  // anything is written.
  for (const std::string& o : outputs)
    if (file_is_one_of(o, {in_path}, &same)) return fail(error, same);

  std::vector<uint8_t> picture(static_cast<size_t>(movie->width) * movie->height, 0);
  if (!VexilSetOutputBuffer(movie, 0, 0, static_cast<int32_t>(movie->width), static_cast<int32_t>(movie->height),
                            picture.data(), VEXIL_OUTPUT_8BIT))
    return fail(error, in_path + ": the runtime refused the output buffer");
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
      // The first frame is current after the open; each later one is reached by advancing first.
      if (i > 0) VexilAdvanceFrame(movie);
      // The cut of a truncated file (or a read that came short): the frames before it are the movie.
      if (movie->read_failed) {
        rep.truncation = "truncated at frame " + std::to_string(i + 1) + " of " + std::to_string(movie->frame_count);
        break;
      }
      VexilDecodeFrame(movie);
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
      // Damage is only recorded; the frame is still written as decoded.
      if (const uint32_t damage = VexilFrameDamage(movie)) rep.damaged.push_back(DecodeDamage{i + 1, damage});
      ok = ok && out.put_frame(picture.data());
      if (!ok && why.empty()) why = "cannot write " + out_path;
      if (ok) ++rep.frames;
    }
    // Frames read but none written while ok holds means the cut came at frame 1.
    if (ok && rep.frames == 0) {
      why = in_path + " is " + rep.truncation + ": no frame is whole";
      ok = false;
    }
    // The writer is finished even after a failure, and its own failure alone can turn ok false.
    ok = out.finish() && ok;
    if (!ok && why.empty()) why = "cannot write " + out_path;
    for (uint32_t k = 0; k < 7 && ok; ++k) {
      if (!sounds[k].rate) continue;
      WavSound& s = sounds[k];
      // Drops a trailing partial sample frame, so the PCM is a whole number of frame_bytes().
      s.pcm.resize(s.pcm.size() - s.pcm.size() % s.frame_bytes());
      ok = WavWrite(DecodeTrackPath(out_path, k), s, &why);
      if (ok) ++rep.sound_tracks;
    }
    // Any failure removes every track file, including ones already written.
    if (!ok)
      for (uint32_t k = 0; k < 7; ++k)
        if (sounds[k].rate) std::remove(DecodeTrackPath(out_path, k).c_str());
    written = ok;
    if (!ok) fail(error, why);
  }
  // Leave nothing behind the caller could mistake for a decoded movie.
  if (!written) std::remove(out_path.c_str());
  return written;
}
