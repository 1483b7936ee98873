// Delivering sound input: the read buffer, source sample frames as 16-bit pairs, rate conversion
// (averaging down, interpolating up), channel and sample-size conversion, progress and rewinding.
#include <cstdio>
#include <cstring>
#include <numeric>

#include "media/sound/sfile_source.h"
#include "util/muldiv.h"
#include "util/utilmalloc.h"

namespace {

// The buffer grows to at most this for one refill (a movie frame's sound is capped below it).
constexpr uint32_t kMaxBuffer = 128u << 20;

// Makes at least one source sample frame readable at read_ptr. At the source's end the byte count still
// to read is capped to what the buffer holds. False when no whole frame is left.
bool refill(SFILE* s) {
  uint32_t rest = uint32_t(s->buffer_end - s->read_ptr);
  if (rest >= s->src_block) return true;
  if (!s->buffer) {
    const uint32_t size = s->chunk_size > s->src_block ? s->chunk_size : 16384;
    s->buffer = static_cast<uint8_t*>(utilmalloc(size));
    if (!s->buffer) return false;
    s->buffer_size = size;
    s->read_ptr = s->buffer_end = s->buffer;
  }
  std::memmove(s->buffer, s->read_ptr, rest);
  s->read_ptr = s->buffer;
  s->buffer_end = s->buffer + rest;
  while (rest < s->src_block && !s->source_done) {
    uint32_t need = 0;
    if (s->source->need && (need = s->source->need(s)) == 0) break;
    if (need > s->buffer_size - rest) {
      if (need > kMaxBuffer - rest) break;
      uint8_t* grown = static_cast<uint8_t*>(utilmalloc(rest + need));
      if (!grown) break;
      std::memcpy(grown, s->buffer, rest);
      utilfree(s->buffer);
      s->buffer = s->read_ptr = grown;
      s->buffer_end = grown + rest;
      s->buffer_size = rest + need;
    }
    const uint32_t got = s->source->fill(s, s->buffer_end, s->buffer_size - rest);
    if (got == 0 && !s->source->need) break;
    s->buffer_end += got;
    rest += got;
  }
  if (rest < s->src_block) {
    s->source_done = 1;
    if (s->to_read > rest) s->to_read = rest;
    return false;
  }
  return true;
}

// The next source sample frame as two signed 16-bit values (a mono source gives the same on both).
bool read_source(SFILE* s, int32_t* left, int32_t* right) {
  if (s->to_read < s->src_block) return false;
  if (!refill(s) || s->to_read < s->src_block) return false;
  const uint8_t* p = s->read_ptr;
  if (s->src_bits == 16) {
    *left = int16_t(uint16_t(p[0] | p[1] << 8));
    *right = s->src_channels == 2 ? int16_t(uint16_t(p[2] | p[3] << 8)) : *left;
  } else {
    *left = (int32_t(p[0]) - 128) * 256;
    *right = s->src_channels == 2 ? (int32_t(p[1]) - 128) * 256 : *left;
  }
  s->read_ptr += s->src_block;
  s->to_read -= s->src_block;
  return true;
}

// Keeps the two sample counts below 2^32 (so their products with rates below 2^31 fit 64 bits):
// subtracting multiples of the reduced rates from both changes none of the comparisons the conversion
// makes.
void rebase(SFILE* s) {
  if (s->src_count < (uint64_t(1) << 32) && s->out_count < (uint64_t(1) << 32)) return;
  const uint64_t k1 = s->src_count / s->ratio_src, k2 = s->out_count / s->ratio_out;
  const uint64_t k = k1 < k2 ? k1 : k2;
  if (k > 1) {
    s->src_count -= (k - 1) * s->ratio_src;
    s->out_count -= (k - 1) * s->ratio_out;
  }
}

// Source samples up to output count: src_count x output rate / source rate.
uint64_t source_in_output(const SFILE* s) { return s->src_count * s->ratio_out / s->ratio_src; }

// The next output sample frame, rate-converted, as two signed 16-bit values.
bool next_output(SFILE* s, int32_t* left, int32_t* right) {
  if (s->src_ended) return false;
  if (s->ratio_out == s->ratio_src) {
    if (!read_source(s, left, right)) return false;
  } else if (s->ratio_out < s->ratio_src) {
    // Downsampling: the average of the source samples that fall on this output sample.
    int64_t sum_l = 0, sum_r = 0;
    uint32_t n = 0;
    int32_t l, r;
    do {
      if (!read_source(s, &l, &r)) break;
      ++s->src_count;
      sum_l += l;
      sum_r += r;
      ++n;
    } while (source_in_output(s) < s->out_count + 1);
    if (n == 0) return false;
    *left = int32_t(sum_l / n);
    *right = int32_t(sum_r / n);
  } else {
    // Upsampling: each source sample, then values stepping linearly (x 1024) towards the next one.
    if (!s->primed) {
      if (!read_source(s, &s->cur_left, &s->cur_right)) return false;
      s->primed = 1;
    }
    if (s->out_count < source_in_output(s)) {
      s->run_left += s->step_left;
      s->run_right += s->step_right;
      *left = s->run_left / 1024;
      *right = s->run_right / 1024;
    } else {
      *left = s->cur_left;
      *right = s->cur_right;
      s->run_left = s->cur_left * 1024;
      s->run_right = s->cur_right * 1024;
      int32_t l, r;
      if (read_source(s, &l, &r)) {
        ++s->src_count;
        const int64_t span = int64_t(source_in_output(s)) - int64_t(s->out_count);
        s->step_left = span > 0 ? int32_t((int64_t(l) - s->cur_left) * 1024 / span) : 0;
        s->step_right = span > 0 ? int32_t((int64_t(r) - s->cur_right) * 1024 / span) : 0;
        s->cur_left = l;
        s->cur_right = r;
      } else {
        s->src_ended = 1;
      }
    }
  }
  ++s->out_count;
  rebase(s);
  return true;
}

// SFileGet when the output format is the source's: whole sample frames straight from the buffer.
uint32_t copy_unconverted(SFILE* s, uint8_t* out, uint32_t bytes) {
  bytes -= bytes % s->block;
  uint32_t done = 0;
  while (done < bytes && !s->at_end) {
    if (s->to_read < s->block || !refill(s) || s->to_read < s->block) {
      s->at_end = 1;
      break;
    }
    uint64_t n = uint64_t(s->buffer_end - s->read_ptr);
    if (n > s->to_read) n = s->to_read;
    if (n > bytes - done) n = bytes - done;
    n -= n % s->block;
    std::memcpy(out + done, s->read_ptr, size_t(n));
    s->read_ptr += n;
    s->to_read -= n;
    done += uint32_t(n);
  }
  return done;
}

void progress(SFILE* s) {
  if (!s->callback) return;
  const uint64_t done = s->total_bytes - (s->to_read < s->total_bytes ? s->to_read : s->total_bytes);
  const uint64_t percent = s->total_bytes ? mul_div_u64(done, 100, s->total_bytes) : 100;
  char text[64];
  std::snprintf(text, sizeof text, "Processing sound data (%i%%)...", int(percent));
  s->callback(text, s->progress_sent ? ZLT_MSG_PROGRESS : ZLT_MSG_FIRST);
  s->progress_sent = 1;
}

}  // namespace

extern "C" {

uint32_t VEXIL_API SFileGet(SFILE* s, void* buffer, uint32_t bytes) {
  if (!s || !buffer || !s->block) return 0;
  progress(s);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (s->kind == SFILE_KIND_LIST) return sfile_list_get(s, out, bytes);
  if (s->ratio_out == s->ratio_src && s->bits == s->src_bits && s->channels == s->src_channels)
    return copy_unconverted(s, out, bytes);
  const uint32_t frames = bytes / s->block;
  uint32_t done = 0;
  for (; done < frames; ++done) {
    int32_t l, r;
    if (s->at_end || !next_output(s, &l, &r)) {
      s->at_end = 1;
      break;
    }
    if (s->channels == 1) l = r = (l + r) / 2;
    if (s->bits == 16) {
      out[0] = uint8_t(l);
      out[1] = uint8_t(uint32_t(l) >> 8);
      out += 2;
      if (s->channels == 2) {
        out[0] = uint8_t(r);
        out[1] = uint8_t(uint32_t(r) >> 8);
        out += 2;
      }
    } else {
      *out++ = uint8_t(l / 256 + 128);
      if (s->channels == 2) *out++ = uint8_t(r / 256 + 128);
    }
  }
  return done * s->block;
}

void VEXIL_API SFileReset(SFILE* s) {
  if (!s) return;
  if (s->kind == SFILE_KIND_LIST) {
    sfile_list_reset(s);
    return;
  }
  if (s->source && s->source->rewind) s->source->rewind(s);
  s->read_ptr = s->buffer_end = s->buffer;
  s->skip = s->skip_saved;
  s->total_bytes = s->to_read = s->total_saved;
  const uint32_t g = std::gcd(s->rate, s->src_rate);
  s->ratio_out = g ? s->rate / g : 1;
  s->ratio_src = g ? s->src_rate / g : 1;
  s->out_count = s->src_count = 0;
  s->primed = s->src_ended = s->source_done = 0;
  s->cur_left = s->cur_right = s->run_left = s->run_right = s->step_left = s->step_right = 0;
  s->at_end = s->total_bytes == 0;
}

}  // extern "C"
