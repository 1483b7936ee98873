// Sound tracks of the encoder: each frame's share of the sound, and the track writers.
#include "tools/vexil/encode_sound.h"

#include "util/csfile.h"
#include "util/muldiv.h"

namespace {

// The last error the sound input reported while a track was being opened.
std::string* g_open_error = nullptr;

uint8_t VEXIL_API keep_error(const char* text, int32_t kind) {
  if (kind == ZLT_MSG_ERROR && g_open_error) *g_open_error = text;
  return 0;
}

// Sample frames at rate that start before time t (10-microsecond units): ceil(t × rate / 100000),
// UINT64_MAX when that does not fit.
uint64_t samples_before(uint64_t t, uint32_t rate) {
  uint64_t samples = mul_div_u64(t, rate, 100000);
  if (samples != UINT64_MAX && (t % 100000) * rate % 100000) ++samples;
  return samples;
}

}  // namespace

void EncodeSoundShare(uint32_t rate, uint32_t frame_bytes, uint64_t total_bytes, uint32_t period_units,
                      uint32_t lead_units, uint32_t frames, uint32_t frame, uint32_t* begin, uint32_t* end) {
  const uint64_t total = frame_bytes ? total_bytes / frame_bytes : 0;
  const uint64_t movie_end = uint64_t(frames) * period_units;  // below 2^64: both factors below 2^32
  // The first sample frame starting at or after time t (10-microsecond units), at most the sound's end.
  auto first_at = [&](uint64_t t) {
    const uint64_t s = samples_before(t, rate);
    return s < total ? s : total;
  };
  // Where the share of frame f starts in time: 0 for frame 0, then each frame's start plus the lead,
  // never past the movie's end (so frames past the movie get an empty share there).
  auto share_start = [&](uint64_t f) {
    if (f == 0) return uint64_t(0);
    const uint64_t t = f * period_units + lead_units;
    return t < movie_end ? t : movie_end;
  };
  *begin = static_cast<uint32_t>(first_at(share_start(frame)) * frame_bytes);
  *end = static_cast<uint32_t>(first_at(share_start(uint64_t(frame) + 1)) * frame_bytes);
}

uint64_t EncodeSoundMovieBytes(uint32_t rate, uint32_t frame_bytes, uint32_t period_units, uint32_t frames) {
  return samples_before(uint64_t(frames) * period_units, rate) * frame_bytes;
}

CSFILE* EncodeSoundOpen(const std::string& path, SoundCoding coding, uint32_t quality, uint32_t start_ms,
                        std::string* error) {
  CSFileSettings s;
  s.name = path.c_str();
  s.quality = coding == SoundCoding::raw ? 0 : quality;
  s.raw_chunks = coding == SoundCoding::raw;
  s.callback = keep_error;
  s.start = static_cast<int32_t>(start_ms > 0x7FFFFFFF ? 0x7FFFFFFF : start_ms);
  std::string why;
  g_open_error = &why;
  CSFILE* cs = csfile_open(s);
  g_open_error = nullptr;
  if (!cs) {
    *error = path + ": " + (why.empty() ? "cannot open the sound" : why);
    return nullptr;
  }
  if (cs->rate > 0xFFFFFF) {
    *error = path + ": sample rate " + std::to_string(cs->rate) + " cannot be stored";
    CSFileClose(cs);
    return nullptr;
  }
  return cs;
}
