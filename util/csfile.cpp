// The compressed sound writer: taking PCM (lead-in, source, looping, padding, repeating), the quality
// table, and the raw, differential and transform-coded chunks.
#include "util/csfile.h"

#include <cstring>

#include "media/sound/sfile.h"
#include "runtime/vexil.h"
#include "util/huff.h"
#include "util/muldiv.h"
#include "util/switches.h"
#include "util/transform_encoder.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

// Delta masks by level / 10, and error bounds: from bound[t] to bound[t + 1] as the last digit goes
// from 0 to 9.
constexpr uint32_t kMask8[10] = {0xFF, 0xFE, 0xFE, 0xFC, 0xFC, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0};
constexpr uint32_t kBound8[11] = {0, 1, 2, 2, 3, 6, 8, 12, 16, 24, 32};
constexpr uint32_t kMask16[10] = {0xFFFF, 0xFFFC, 0xFFF8, 0xFFF0, 0xFFC0, 0xFF80, 0xFF00, 0xFE00, 0xFC00, 0xF800};
constexpr uint32_t kBound16[11] = {0, 4, 8, 16, 64, 128, 256, 512, 1024, 2048, 3072};

uint32_t clamp_length(uint64_t bytes, uint32_t block) {
  // Lengths that do not fit 32 bits are cut to the largest whole number of sample frames that does.
  const uint64_t most = 0xFFFFFFFFu - 0xFFFFFFFFu % block;
  return uint32_t(bytes < most ? bytes - bytes % block : most);
}

// ms of output, rounded up to whole sample frames.
uint32_t ms_bytes(uint64_t ms, uint64_t bytes_per_second, uint32_t block) {
  uint64_t bytes = mul_div_u64(ms, bytes_per_second, 1000);
  if ((ms % 1000) * (bytes_per_second % 1000) % 1000 != 0 && bytes != UINT64_MAX) ++bytes;
  if (bytes % block && bytes < UINT64_MAX - block) bytes += block - bytes % block;
  return clamp_length(bytes, block);
}

// The whole source in output bytes.
uint64_t source_output_bytes(const SFILE* s) {
  if (s->kind == SFILE_KIND_LIST) return s->total_bytes;
  return mul_div_u64(s->total_bytes, uint64_t(s->rate) * s->block, uint64_t(s->src_rate) * s->src_block);
}

// Makes the scratch buffer hold at least n bytes.
bool scratch(CSFILE* cs, uint32_t n) {
  if (cs->pcm_size >= n) return true;
  uint8_t* p = static_cast<uint8_t*>(utilmalloc(n));
  if (!p) return false;
  utilfree(cs->pcm);
  cs->pcm = p;
  cs->pcm_size = n;
  return true;
}

// Reads the source into dest until wanted bytes are there or the source (or the length) ends.
uint32_t read_source(CSFILE* cs, uint8_t* dest, uint32_t wanted, bool* ended) {
  const uint32_t want = wanted - wanted % cs->block;
  const uint32_t got = SFileGet(cs->source, dest, want);
  *ended = got < want;
  return got;
}

// Takes up to wanted bytes (whole sample frames) of PCM into dest, which is pre-filled with silence:
// lead-in silence, then the source (restarted while looping), then silence up to the length; with
// repeat, the whole again once the length is used up. Returns the bytes produced.
uint32_t take_pcm(CSFILE* cs, uint8_t* dest, uint32_t wanted) {
  uint32_t produced = 0;
  for (;;) {
    // 1. Leading silence, counted against the length.
    if (cs->lead_left && produced < wanted && cs->remaining) {
      uint32_t t = cs->lead_left < wanted - produced ? cs->lead_left : wanted - produced;
      if (t > cs->remaining) t = cs->remaining;
      cs->lead_left -= t;
      cs->remaining -= t;
      produced += t;
    }
    // 2, 3. The source; while looping it starts again when it ends, unless a whole cycle gave nothing.
    while (produced < wanted && cs->remaining && !cs->lead_left) {
      const uint32_t want = cs->remaining < wanted - produced ? cs->remaining : wanted - produced;
      bool ended = false;
      const uint32_t got = read_source(cs, dest + produced, want, &ended);
      produced += got;
      cs->remaining -= got;
      cs->cycle_bytes += got;
      if (!ended || !cs->loop || cs->cycle_bytes == 0) break;
      SFileReset(cs->source);
      cs->cycle_bytes = 0;
    }
    // 4. Silence up to the length.
    if (produced < wanted && cs->remaining && !cs->lead_left) {
      const uint32_t t = cs->remaining < wanted - produced ? cs->remaining : wanted - produced;
      cs->remaining -= t;
      produced += t;
    }
    // 5. Start over once the length is used up.
    if (cs->remaining == 0 && produced < wanted && cs->repeat && cs->length) {
      SFileReset(cs->source);
      cs->cycle_bytes = 0;
      cs->lead_left = cs->lead;
      cs->remaining = cs->length;
      continue;
    }
    return produced - produced % cs->block;
  }
}

// The delta to code for sample s after reconstruction r (both as stored: unsigned 8-bit or the 16-bit
// pattern): the masked delta when its error stays within the bound, else the exact one.
inline uint32_t choose_delta(const CSFILE* cs, uint32_t s, uint32_t r, bool sixteen) {
  const uint32_t full = sixteen ? 0xFFFF : 0xFF;
  const uint32_t exact = (s - r) & full;
  const uint32_t masked = exact & cs->delta_mask;
  if (masked == exact) return exact;
  const uint32_t rebuilt = (r + masked) & full;
  const int32_t a = sixteen ? int16_t(uint16_t(rebuilt)) : int32_t(rebuilt);
  const int32_t b = sixteen ? int16_t(uint16_t(s)) : int32_t(s);
  const uint32_t error = uint32_t(a > b ? a - b : b - a);
  return error > cs->error_bound ? exact : masked;
}

uint32_t sample_at(const uint8_t* pcm, uint32_t frame, uint32_t c, uint32_t channels, bool sixteen) {
  const uint8_t* p = pcm + (size_t(frame) * channels + c) * (sixteen ? 2 : 1);
  return sixteen ? uint32_t(p[0]) | uint32_t(p[1]) << 8 : p[0];
}

// The differential stream of pcm[0..bytes): header bits, the channels' trees, the first samples, the
// deltas. False when a tree cannot be built.
bool write_differential(CSFILE* cs, const uint8_t* pcm, uint32_t bytes) {
  const bool sixteen = cs->bits == 16, stereo = cs->channels == 2;
  const uint32_t channels = cs->channels, per_channel = sixteen ? 2 : 1, used = channels * per_channel;
  const uint32_t frames = bytes / cs->block;
  HUFF* const* trees = cs->trees;
  auto for_each_delta = [&](auto&& take) {
    uint32_t r[2] = {sample_at(pcm, 0, 0, channels, sixteen), stereo ? sample_at(pcm, 0, 1, channels, sixteen) : 0};
    for (uint32_t i = 1; i < frames; ++i)
      for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t d = choose_delta(cs, sample_at(pcm, i, c, channels, sixteen), r[c], sixteen);
        r[c] = (r[c] + d) & (sixteen ? 0xFFFF : 0xFF);
        take(c * per_channel, d & 0xFF);
        if (sixteen) take(c * per_channel + 1, d >> 8);
      }
  };
  for (uint32_t t = 0; t < used; ++t) HuffInitStats(trees[t]);
  for_each_delta([&](uint32_t t, uint32_t v) { HuffAddStat(trees[t], uint16_t(v)); });
  // The reader always reads every tree (it skips the presence bit), so a tree without counts (a chunk
  // of one sample frame) gets one zero delta: a single leaf, coded in no bits.
  for (uint32_t t = 0; t < used; ++t)
    if (!trees[t]->has_stats) HuffAddStat(trees[t], 0);
  ZLTFilePutBits(cs->output, 1 | (stereo ? 2 : 0) | (sixteen ? 4 : 0), 3);
  for (uint32_t t = 0; t < used; ++t)
    if (HuffStartEncode(trees[t]) < 0) return false;
  for (uint32_t c = channels; c-- > 0;) {
    const uint32_t v = sample_at(pcm, 0, c, channels, sixteen);
    if (sixteen) ZLTFilePut8(cs->output, uint8_t(v >> 8));
    ZLTFilePut8(cs->output, uint8_t(v));
  }
  for_each_delta([&](uint32_t t, uint32_t v) { HuffEncode(trees[t], uint16_t(v)); });
  ZLTFileByteAlign(cs->output);
  return true;
}

// Zero bytes from the chunk start at pos up to a multiple of 4.
void pad_to_four(ZLTFILE* out, uint64_t pos) {
  static const uint8_t zeros[4] = {};
  const uint64_t length = ZLTFileGetPos(out) - pos;
  if (length % 4) ZLTFilePut(out, zeros, uint32_t(4 - length % 4));
}

// Writes the 32-bit values at pos and returns to the end.
void patch(ZLTFILE* out, uint64_t pos, uint32_t first, const uint32_t* second) {
  const uint64_t end = ZLTFileGetPos(out);
  ZLTFileSetPos(out, pos);
  ZLTFilePut32(out, first);
  if (second) ZLTFilePut32(out, *second);
  ZLTFileSetPos(out, end);
}

void put_coded(CSFILE* cs, uint32_t bytes) {
  if (!scratch(cs, bytes)) {
    cs->failed = 1;
    return;
  }
  std::memset(cs->pcm, int(cs->silence & 0xFF), bytes);
  const uint32_t got = take_pcm(cs, cs->pcm, bytes);
  if (got == 0) return;
  ZLTFILE* out = cs->output;
  const uint64_t pos = ZLTFileGetPos(out);
  ZLTFilePut32(out, 0);
  if (cs->raw) {
    // Raw chunks end with their PCM: the reader would play any padding.
    ZLTFilePut(out, cs->pcm, got);
  } else {
    ZLTFilePut32(out, got);
    if (!write_differential(cs, cs->pcm, got)) cs->failed = 1;
    pad_to_four(out, pos);
  }
  const uint32_t length = uint32_t(ZLTFileGetPos(out) - pos);
  patch(out, pos, length, nullptr);
  cs->last_fetched = got;
  cs->last_written = length;
}

void put_transform(CSFILE* cs) {
  if (cs->covered >= cs->asked) return;
  ZLTFILE* out = cs->output;
  const uint64_t pos = ZLTFileGetPos(out);
  ZLTFilePut32(out, 0);
  ZLTFilePut32(out, 0);
  uint32_t covered = 0, fetched = 0;
  while (cs->covered < cs->asked) {
    uint32_t capacity = 0;
    uint8_t* in = transform_encoder_input(cs->encoder, &capacity);
    std::memset(in, 0, capacity);
    const uint32_t got = take_pcm(cs, in, capacity);
    TransformEncoded block;
    if (!transform_encode(cs->encoder, cs->level, got, &block)) {
      cs->failed = 1;
      break;
    }
    if (block.pcm_bytes == 0 && got == 0) break;
    ZLTFilePut(out, block.data, block.bytes);
    covered += block.pcm_bytes;
    fetched += got;
    cs->covered += block.pcm_bytes;
  }
  pad_to_four(out, pos);
  const uint32_t length = uint32_t(ZLTFileGetPos(out) - pos);
  patch(out, pos, length, &covered);
  cs->last_fetched = fetched;
  cs->last_written = length;
}

}  // namespace

CSFILE* csfile_open(const CSFileSettings& in) {
  CSFILE* cs = static_cast<CSFILE*>(utilmalloc(sizeof(CSFILE)));
  if (!cs) return nullptr;
  std::memset(cs, 0, sizeof *cs);
  // A raw source is read at its own rate and sample format.
  const bool raw_source = in.raw_format != 0;
  cs->source = SFileOpen(in.name, raw_source ? in.raw_format / 8 : in.rate, raw_source ? 0 : in.bits,
                         raw_source ? 0 : in.channels, in.start, in.end, in.track, in.raw_format, in.raw_offset, 0,
                         in.callback);
  if (!cs->source) {
    utilfree(cs);
    return nullptr;
  }
  const SFILE* s = cs->source;
  cs->raw = (in.raw_format >= 4 || in.raw_chunks) ? 1 : 0;
  cs->bits = s->bits;
  cs->channels = s->channels;
  cs->rate = s->rate;
  cs->block = s->block;
  const bool transform = !cs->raw && in.quality / 100 >= 1 && s->bits == 16 && s->rate >= 16000;
  cs->cosine = in.quality < 200 ? 1 : 0;

  cs->silence = s->bits == 8 ? 0x80808080u : 0;
  const uint64_t bps = uint64_t(s->rate) * s->block;
  cs->lead = cs->lead_left = ms_bytes(in.lead_ms, bps, s->block);
  if (in.length_ms == 0 || cs->raw) cs->length = clamp_length(source_output_bytes(s), s->block);
  else cs->length = ms_bytes(in.length_ms, bps, s->block);
  cs->remaining = cs->length;

  cs->level = in.quality % 100;
  const uint32_t t = cs->level / 10, digit = cs->level % 10;
  const uint32_t* bound = s->bits == 8 ? kBound8 : kBound16;
  cs->delta_mask = (s->bits == 8 ? kMask8 : kMask16)[t];
  cs->error_bound = bound[t] + (bound[t + 1] - bound[t]) * digit / 10;
  cs->loop = in.loop ? 1 : 0;
  cs->repeat = in.repeat ? 1 : 0;

  if (transform) cs->encoder = transform_encoder_create(s->rate, s->channels, cs->cosine);
  if (!cs->encoder && !cs->raw) {
    for (HUFF*& tree : cs->trees) {
      tree = HuffOpen(1);
      if (!tree) {
        CSFileClose(cs);
        return nullptr;
      }
    }
  }
  return cs;
}

void csfile_pad_to(CSFILE* cs, uint64_t bytes) {
  if (!cs || !cs->block || cs->total_fetched || cs->remaining != cs->length) return;
  const uint32_t length = clamp_length(bytes, cs->block);
  if (length > cs->length) cs->length = cs->remaining = length;
}

uint32_t csfile_track_format(const CSFILE* cs) {
  if (!cs) return 0;
  uint32_t d = (cs->rate & VEXIL_TRACK_RATE_MASK) | VEXIL_TRACK_PRESENT;
  if (cs->channels == 2) d |= VEXIL_TRACK_STEREO;
  if (cs->bits == 16) d |= VEXIL_TRACK_16BIT;
  if (!cs->raw) d |= VEXIL_TRACK_COMPRESSED;
  if (cs->encoder) d |= cs->cosine ? VEXIL_TRACK_TRANSFORM_DCT : VEXIL_TRACK_TRANSFORM_DFT;
  return d;
}

extern "C" {

CSFILE* VEXIL_API CSFileOpen(const char* name, uint32_t quality, int32_t loop, int32_t repeat, uint32_t lead_ms,
                             uint32_t length_ms, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                             int32_t end, uint32_t track, uint32_t raw_format, uint32_t raw_offset,
                             ZLTMessageFn callback) {
  CSFileSettings s;
  s.name = name;
  s.quality = quality;
  s.loop = loop;
  s.repeat = repeat;
  s.lead_ms = lead_ms;
  s.length_ms = length_ms;
  s.rate = rate;
  s.bits = bits;
  s.channels = channels;
  s.start = start;
  s.end = end;
  s.track = track;
  s.raw_format = raw_format;
  s.raw_offset = raw_offset;
  s.callback = callback;
  return csfile_open(s);
}

void VEXIL_API CSFileSetOutput(CSFILE* cs, ZLTFILE* output) {
  if (!cs) return;
  cs->output = output;
  for (HUFF* tree : cs->trees)
    if (tree) HuffSetOutput(tree, output);
}

void VEXIL_API CSFilePut(CSFILE* cs, uint32_t bytes) {
  if (!cs || !cs->output) return;
  cs->last_fetched = cs->last_written = 0;
  bytes -= bytes % cs->block;
  if (cs->encoder) {
    // What is left to cover: the length still to take and what the encoder holds back.
    if (!cs->repeat) {
      const uint64_t left = uint64_t(cs->remaining) + transform_encoder_pending(cs->encoder);
      if (bytes > left) bytes = uint32_t(left);
    }
    cs->asked += bytes;
    if (bytes) put_transform(cs);
  } else {
    if (!cs->repeat && bytes > cs->remaining) bytes = cs->remaining;
    if (bytes) put_coded(cs, bytes);
  }
  cs->total_fetched += cs->last_fetched;
  cs->total_written += cs->last_written;
}

void VEXIL_API CSFileClose(CSFILE* cs) {
  if (!cs) return;
  SFileClose(cs->source);
  transform_encoder_destroy(cs->encoder);
  for (HUFF* tree : cs->trees) HuffClose(tree);
  utilfree(cs->pcm);
  std::memset(cs, 0, sizeof *cs);
  utilfree(cs);
}

int32_t VEXIL_API CSFileCommandline(char* line, int32_t* quality, int32_t* p_flag, int32_t* rate, int32_t* bits,
                                    int32_t* channels, int32_t* start, int32_t* end, int32_t* track,
                                    int32_t* raw_format, int32_t* raw_offset) {
  if (!line) return 0;
  if (quality) *quality = GetSwitchNum(line, 'L', 104);
  if (p_flag) *p_flag = GetSwitch(line, 'P') ? 1 : 0;
  return SFileCommandLine(line, rate, bits, channels, start, end, track, raw_format, raw_offset);
}

}  // extern "C"
