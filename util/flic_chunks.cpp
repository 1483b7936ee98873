// The flic chunk decoders: COLOR_256 and COLOR_64 palettes, DELTA_FLC (SS2), DELTA_FLI (LC), BLACK,
// BYTE_RUN and FLI_COPY, each bounded by its chunk and clipped at the picture's edges.
#include "util/flic_chunks.h"

#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "util/flic_format.h"

namespace {

// The bytes of one chunk. Decoders test has() before every read and stop when the chunk runs out; a
// chunk that runs out sets *short_of_data.
struct Source {
  const uint8_t* p;
  const uint8_t* end;
  bool* short_of_data;
  size_t left() const { return static_cast<size_t>(end - p); }
  bool has(size_t n) const {
    if (left() >= n) return true;
    *short_of_data = true;
    return false;
  }
  uint8_t u8() { return *p++; }
  int8_t s8() { return static_cast<int8_t>(*p++); }
  uint16_t u16() {
    uint16_t v = load_le16(p);
    p += 2;
    return v;
  }
};

// Copies n source bytes to line[x..], clipped at width. False when the chunk held fewer than n bytes;
// those it held are copied and consumed.
bool copy_span(Source& s, uint8_t* line, size_t width, size_t x, size_t n) {
  size_t avail = std::min(n, s.left());
  if (x < width) std::memcpy(line + x, s.p, std::min(avail, width - x));
  s.p += avail;
  return avail == n || s.has(n);  // the chunk is empty now: has() notes the shortage
}

void fill_span(uint8_t* line, size_t width, size_t x, uint8_t v, size_t n) {
  if (x < width) std::memset(line + x, v, std::min(n, width - x));
}

// n repetitions of the byte pair (lo, hi) from column x, clipped at width.
void fill_pairs(uint8_t* line, size_t width, size_t x, uint8_t lo, uint8_t hi, size_t n) {
  if (x >= width) return;
  size_t end = std::min(x + 2 * n, width);
  for (; x + 1 < end; x += 2) {
    line[x] = lo;
    line[x + 1] = hi;
  }
  if (x < end) line[x] = lo;
}

// The packets of one delta line, each a column skip byte and a signed count: a positive count copies
// that many units, a negative one repeats the next unit. A unit is a byte (LC) or a word (SS2). False
// when the chunk ran out.
bool decode_packets(Source& s, uint8_t* line, size_t width, uint32_t packets, size_t unit) {
  size_t x = 0;
  for (; packets > 0; --packets) {
    if (!s.has(2)) return false;
    x += s.u8();
    int k = s.s8();
    size_t n = unit * static_cast<size_t>(k < 0 ? -k : k);
    if (k >= 0) {
      if (!copy_span(s, line, width, x, n)) return false;
    } else {
      if (!s.has(unit)) return false;
      if (unit == 1) {
        fill_span(line, width, x, s.u8(), n);
      } else {
        uint8_t lo = s.u8();
        uint8_t hi = s.u8();
        fill_pairs(line, width, x, lo, hi, n / 2);
      }
    }
    x += n;
  }
  return true;
}

// COLOR_256 and COLOR_64: packets of (skip, count, count x 3 components). Entries past 255 are dropped;
// a packet whose components run past the chunk is not copied and ends the chunk. 6-bit components are
// widened so that 63 becomes 255.
void decode_palette(Source s, uint8_t* palette, bool six_bit) {
  if (!s.has(2)) return;
  uint32_t packets = s.u16();
  if (packets == 0 || packets > 32768) return;
  size_t entry = 0;
  for (; packets > 0; --packets) {
    if (!s.has(2)) return;
    entry += s.u8();
    size_t count = s.u8();
    if (count == 0) count = 256;
    if (!s.has(count * 3)) return;
    if (entry < 256) {
      size_t n = std::min(count, 256 - entry) * 3;
      uint8_t* d = palette + entry * 3;
      if (six_bit) {
        for (size_t i = 0; i < n; ++i) {
          uint8_t v = s.p[i] & 0x3F;
          d[i] = static_cast<uint8_t>(v << 2 | v >> 4);
        }
      } else {
        std::memcpy(d, s.p, n);
      }
    }
    s.p += count * 3;
    entry += count;
  }
}

// DELTA_FLC: a line count, then per line optional skip words (top bits 11: move down) and a last-pixel
// word (top bits 10: low byte into column width - 1), then the packet count and packets of (column skip,
// signed word count: positive copies words, negative repeats one word).
void decode_ss2(Source s, const FlicCanvas& c) {
  if (!s.has(2)) return;
  uint32_t lines = s.u16();
  if (lines == 0 || lines > 32768) lines = 1;
  size_t row = 0;
  for (; lines > 0; --lines) {
    uint32_t packets;
    for (;;) {
      if (row >= c.height || !s.has(2)) return;
      uint16_t w = s.u16();
      if (!(w & 0x8000)) {
        packets = w;
        break;
      }
      if (w & 0x4000) {
        row += 0x10000u - w;
        continue;
      }
      c.pixels[row * c.stride + c.width - 1] = static_cast<uint8_t>(w);
      if (!s.has(2)) return;
      packets = s.u16();
      break;
    }
    if (!decode_packets(s, c.pixels + row * c.stride, c.width, packets, 2)) return;
    ++row;
  }
}

// DELTA_FLI: first line, line count, then per line a packet count and packets of (column skip, signed
// size: positive copies bytes, negative repeats one byte).
void decode_lc(Source s, const FlicCanvas& c) {
  if (!s.has(4)) return;
  size_t row = s.u16();
  uint32_t lines = s.u16();
  if (lines == 0 || lines > 32768) return;
  for (; lines > 0 && row < c.height; --lines, ++row) {
    if (!s.has(1)) return;
    if (!decode_packets(s, c.pixels + row * c.stride, c.width, s.u8(), 1)) return;
  }
}

void decode_black(const FlicCanvas& c) {
  for (size_t row = 0; row < c.height; ++row) std::memset(c.pixels + row * c.stride, 0, c.width);
}

// BYTE_RUN: per row one unused byte, then until the row is full signed counts: positive repeats the next
// byte, negative copies bytes.
void decode_brun(Source s, const FlicCanvas& c) {
  for (size_t row = 0; row < c.height; ++row) {
    if (!s.has(1)) return;
    s.p++;
    uint8_t* line = c.pixels + row * c.stride;
    size_t x = 0;
    while (x < c.width) {
      if (!s.has(1)) return;
      int k = s.s8();
      if (k >= 0) {
        if (!s.has(1)) return;
        fill_span(line, c.width, x, s.u8(), static_cast<size_t>(k));
        x += static_cast<size_t>(k);
      } else {
        if (!copy_span(s, line, c.width, x, static_cast<size_t>(-k))) return;
        x += static_cast<size_t>(-k);
      }
    }
  }
}

void decode_copy(Source s, const FlicCanvas& c) {
  for (size_t row = 0; row < c.height; ++row)
    if (!copy_span(s, c.pixels + row * c.stride, c.width, 0, c.width)) return;
}

}  // namespace

bool flic_decode_frame(const uint8_t* data, uint32_t size, uint32_t chunk_count, const FlicCanvas& canvas,
                       uint8_t* palette, bool* damaged) {
  bool palette_changed = false;
  bool short_of_data = false;
  uint32_t pos = 0;
  for (; chunk_count > 0; --chunk_count) {
    if (size - pos < FLIC_CHUNK_HEADER_SIZE) {
      short_of_data = true;
      break;
    }
    uint32_t chunk_size = load_le32(data + pos);
    uint16_t type = load_le16(data + pos + 4);
    if (chunk_size < FLIC_CHUNK_HEADER_SIZE) {
      short_of_data = true;
      break;
    }
    bool last = chunk_size > size - pos;
    Source s{data + pos + FLIC_CHUNK_HEADER_SIZE, data + (last ? size : pos + chunk_size), &short_of_data};
    switch (type) {
      case FLIC_COLOR_256:
      case FLIC_COLOR_64:
        decode_palette(s, palette, type == FLIC_COLOR_64);
        palette_changed = true;
        break;
      case FLIC_DELTA_FLC: decode_ss2(s, canvas); break;
      case FLIC_DELTA_FLI: decode_lc(s, canvas); break;
      case FLIC_BLACK: decode_black(canvas); break;
      case FLIC_BYTE_RUN: decode_brun(s, canvas); break;
      case FLIC_COPY: decode_copy(s, canvas); break;
      default: break;
    }
    if (last) break;
    pos += chunk_size;
  }
  if (damaged) *damaged = short_of_data;
  return palette_changed;
}
