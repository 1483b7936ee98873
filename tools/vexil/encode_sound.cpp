// Sound tracks of the encoder: the track descriptor, each frame's share of the sound, and the sound
// chunks in raw or differential coding.
#include "tools/vexil/encode_sound.h"

#include <memory>

#include "platform/byteorder.h"
#include "runtime/vexil.h"
#include "util/huff.h"

namespace {

struct HuffCloser {
  void operator()(HUFF* h) const { HuffClose(h); }
};
using HuffPtr = std::unique_ptr<HUFF, HuffCloser>;

// Sample value of channel c in sample frame i.
uint32_t sample_at(const uint8_t* pcm, uint32_t i, uint32_t c, uint32_t channels, bool sixteen) {
  const uint8_t* p = pcm + (static_cast<size_t>(i) * channels + c) * (sixteen ? 2 : 1);
  return sixteen ? load_le16(p) : p[0];
}

// The differential stream: header bits, one byte tree per channel (two for 16-bit: low and high
// delta bytes), the first samples, then every later sample's delta, all lossless.
bool write_differential(ZLTFILE* out, const uint8_t* pcm, uint32_t frames, bool stereo, bool sixteen) {
  const uint32_t channels = stereo ? 2 : 1;
  const uint32_t per_channel = sixteen ? 2 : 1;
  const uint32_t tree_count = channels * per_channel;
  const uint32_t mask = sixteen ? 0xFFFF : 0xFF;
  HuffPtr owned[4];
  HUFF* trees[4] = {};
  for (uint32_t t = 0; t < tree_count; ++t) {
    owned[t].reset(HuffOpen(1));
    if (!owned[t]) return false;
    trees[t] = owned[t].get();
    HuffInitStats(trees[t]);
    HuffSetOutput(trees[t], out);
  }
  // The deltas are coded exactly, so each sample's delta is its difference from the previous one.
  auto for_each_delta = [&](auto&& take) {
    for (uint32_t i = 1; i < frames; ++i)
      for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t d = (sample_at(pcm, i, c, channels, sixteen) - sample_at(pcm, i - 1, c, channels, sixteen)) & mask;
        take(c * per_channel, d & 0xFF);
        if (sixteen) take(c * per_channel + 1, d >> 8);
      }
  };
  for_each_delta([&](uint32_t t, uint32_t v) { HuffAddStat(trees[t], static_cast<uint16_t>(v)); });
  // The reader always reads a tree (it skips the presence bit), so a tree without counts (a chunk of
  // one sample frame) is given one zero delta: a single-leaf tree that codes in no bits.
  for (uint32_t t = 0; t < tree_count; ++t)
    if (!trees[t]->has_stats) HuffAddStat(trees[t], 0);
  ZLTFilePutBits(out, 1 | (stereo ? 2 : 0) | (sixteen ? 4 : 0), 3);
  for (uint32_t t = 0; t < tree_count; ++t)
    if (HuffStartEncode(trees[t]) < 0) return false;
  for (uint32_t c = channels; c-- > 0;) {
    const uint32_t v = sample_at(pcm, 0, c, channels, sixteen);
    if (sixteen) ZLTFilePut8(out, static_cast<uint8_t>(v >> 8));
    ZLTFilePut8(out, static_cast<uint8_t>(v));
  }
  for_each_delta([&](uint32_t t, uint32_t v) { HuffEncode(trees[t], static_cast<uint16_t>(v)); });
  ZLTFileByteAlign(out);
  return true;
}

}  // namespace

uint32_t EncodeSoundDescriptor(const WavSound& sound, SoundCoding coding) {
  uint32_t d = (sound.rate & VEXIL_TRACK_RATE_MASK) | VEXIL_TRACK_PRESENT;
  if (sound.channels == 2) d |= VEXIL_TRACK_STEREO;
  if (sound.bits == 16) d |= VEXIL_TRACK_16BIT;
  if (coding == SoundCoding::delta) d |= VEXIL_TRACK_COMPRESSED;
  return d;
}

void EncodeSoundShare(const WavSound& sound, uint32_t period_units, uint32_t lead_units, uint32_t frames,
                      uint32_t frame, uint32_t* begin, uint32_t* end) {
  const uint64_t total = sound.frame_bytes() ? sound.pcm.size() / sound.frame_bytes() : 0;
  const uint64_t movie_end = uint64_t(frames) * period_units;  // below 2^64: both factors below 2^32
  // The first sample frame starting at or after time t (10-microsecond units), at most the sound's end.
  auto first_at = [&](uint64_t t) {
    const uint64_t q = t / 100000, r = t % 100000;
    if (q > total / sound.rate) return total;
    const uint64_t s = q * sound.rate + (r * sound.rate + 99999) / 100000;
    return s < total ? s : total;
  };
  // Where the share of frame f starts in time: 0 for frame 0, then each frame's start plus the lead,
  // never past the movie's end (so frames past the movie get an empty share there).
  auto share_start = [&](uint64_t f) {
    if (f == 0) return uint64_t(0);
    const uint64_t t = f * period_units + lead_units;
    return t < movie_end ? t : movie_end;
  };
  *begin = static_cast<uint32_t>(first_at(share_start(frame)) * sound.frame_bytes());
  *end = static_cast<uint32_t>(first_at(share_start(uint64_t(frame) + 1)) * sound.frame_bytes());
}

uint32_t EncodeSoundChunk(ZLTFILE* out, const uint8_t* pcm, uint32_t bytes, bool stereo, bool sixteen,
                          SoundCoding coding) {
  const uint64_t start = ZLTFileGetPos(out);
  if (coding == SoundCoding::raw) {
    ZLTFilePut32(out, bytes + 4);
    ZLTFilePut(out, pcm, bytes);
    return bytes + 4;
  }
  ZLTFilePut32(out, 0);
  ZLTFilePut32(out, bytes);
  const uint32_t frame = (stereo ? 2 : 1) * (sixteen ? 2 : 1);
  if (bytes >= frame && !write_differential(out, pcm, bytes / frame, stereo, sixteen)) return 0;
  static const uint8_t zeros[4] = {};
  uint64_t length = ZLTFileGetPos(out) - start;
  if (length % 4) ZLTFilePut(out, zeros, static_cast<uint32_t>(4 - length % 4));
  const uint64_t end = ZLTFileGetPos(out);
  length = end - start;
  ZLTFileSetPos(out, start);
  ZLTFilePut32(out, static_cast<uint32_t>(length));
  ZLTFileSetPos(out, end);
  return static_cast<uint32_t>(length);
}
