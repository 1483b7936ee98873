// Least-significant-bit-first bit reader for tree data and frame video data; never loads past its window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byteorder.h"

// Bytes are taken in order and the bits of each byte from the least significant upwards. Loads happen
// only inside [data, data + avail); past that the reader feeds zero bits, so a damaged stream can make
// the decoder produce nonsense but never read outside the window. bits_consumed tells how far the
// stream really went, so callers can detect a stream that ran out.
struct VexilBitReader {
  const uint8_t* data;  // first byte of the stream
  size_t pos;           // next byte to load (may run past avail; then nothing is loaded)
  size_t avail;         // bytes that may be loaded: the stream plus any readable spare bytes after it
  uint32_t buf;         // pending bits, the next one in bit 0
  uint32_t count;       // number of pending bits, 0..32
};

// Starts a reader at data with an empty bit buffer. size is the stream's length, spare the number of
// readable bytes after it (a frame buffer has VEXIL_BITS_FRAME_SPARE of them).
inline void bits_init(VexilBitReader* br, const uint8_t* data, size_t size, size_t spare) {
  br->data = data;
  br->pos = 0;
  br->avail = data ? size + spare : 0;
  br->buf = 0;
  br->count = 0;
}

// Readable spare bytes that follow every frame in the frame buffer.
constexpr size_t VEXIL_BITS_FRAME_SPARE = 8;

// Loads n (<= 4) bytes little-endian from pos, with zeros for bytes outside the window.
inline uint32_t bits_load_slow(const VexilBitReader* br, unsigned n) {
  uint32_t w = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (br->pos + i < br->avail) w |= uint32_t(br->data[br->pos + i]) << (8 * i);
  }
  return w;
}

// Adds 16 bits to the buffer. Callers refill only when fewer than 16 bits are pending.
inline void bits_refill16(VexilBitReader* br) {
  uint32_t w;
  if (br->pos < br->avail && br->avail - br->pos >= 2) {
    w = load_le16(br->data + br->pos);
  } else {
    w = bits_load_slow(br, 2);
  }
  br->buf |= w << br->count;
  br->count += 16;
  br->pos += 2;
}

// Loads 32 bits into an empty buffer.
inline void bits_refill32(VexilBitReader* br) {
  uint32_t w;
  if (br->pos < br->avail && br->avail - br->pos >= 4) {
    w = load_le32(br->data + br->pos);
  } else {
    w = bits_load_slow(br, 4);
  }
  br->buf = w;
  br->count = 32;
  br->pos += 4;
}

// Returns the next n (1..16) bits without consuming them, the first one in bit 0.
inline uint32_t bits_peek(VexilBitReader* br, unsigned n) {
  if (br->count < n) bits_refill16(br);
  return br->buf & ((1u << n) - 1);
}

// Drops n bits; n must not exceed the pending count (use after bits_peek of at least n bits).
inline void bits_skip(VexilBitReader* br, unsigned n) {
  br->buf >>= n;
  br->count -= n;
}

// Reads one bit, refilling 32 bits when the buffer runs dry.
inline uint32_t bits_read_bit(VexilBitReader* br) {
  if (br->count == 0) bits_refill32(br);
  uint32_t b = br->buf & 1;
  br->buf >>= 1;
  br->count -= 1;
  return b;
}

// Reads an n-bit (1..16) field, least significant bit first.
inline uint32_t bits_read(VexilBitReader* br, unsigned n) {
  uint32_t v = bits_peek(br, n);
  bits_skip(br, n);
  return v;
}

// Number of stream bits consumed so far, counting the zero bits fed past the window.
inline uint64_t bits_consumed(const VexilBitReader* br) {
  return uint64_t(br->pos) * 8 - br->count;
}

// True when more bits were consumed than the first size bytes of the stream hold.
inline bool bits_overrun(const VexilBitReader* br, size_t size) {
  return bits_consumed(br) > uint64_t(size) * 8;
}
