// Test helper: AVI files assembled byte by byte (a video stream of 1, 4, 8, 16, 24 or 32 bits,
// uncompressed or run-length coded, with any colour-table size, and an optional PCM sound stream), and a
// RIFF walk that reads the frames of AVI files other programs made.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace avi_test {

inline void put16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>* b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}
inline void fourcc(std::vector<uint8_t>* b, const char* c) { b->insert(b->end(), c, c + 4); }
inline uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A chunk: id, size, data, padding to even.
inline void chunk(std::vector<uint8_t>* b, const char* id, const std::vector<uint8_t>& data) {
  fourcc(b, id);
  put32(b, static_cast<uint32_t>(data.size()));
  b->insert(b->end(), data.begin(), data.end());
  if (data.size() & 1) b->push_back(0);
}
inline std::vector<uint8_t> list(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> d;
  fourcc(&d, type);
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

struct AviVideo {
  int32_t width = 8, height = 6;
  uint16_t bits = 8;
  bool top_down = false;           // negative height in the format
  bool rle8 = false;               // BI_RLE8 frames
  uint32_t clr_used = 0;           // biClrUsed as written
  std::vector<uint32_t> palette;   // 0x00RRGGBB entries written after the header
  uint32_t rate = 15, scale = 1;
  // Frames as indices (bits <= 8) or as stored pixel bytes (top row first, unpadded: width × bits / 8).
  std::vector<std::vector<uint8_t>> frames;
  // Sound: 16-bit mono PCM at this rate, bytes per frame (0: no sound stream).
  uint32_t sound_rate = 0, sound_bytes_per_frame = 0;
};

// Stored row of a frame (bottom-up order handled by the caller), padded to 4 bytes.
inline std::vector<uint8_t> stored_row(const AviVideo& v, const uint8_t* row) {
  std::vector<uint8_t> out(((static_cast<size_t>(v.width) * v.bits + 31) / 32) * 4, 0);
  if (v.bits >= 8) {
    std::memcpy(out.data(), row, static_cast<size_t>(v.width) * v.bits / 8);
  } else {
    const int per = 8 / v.bits;
    for (int32_t x = 0; x < v.width; ++x) out[x / per] |= static_cast<uint8_t>(row[x] << (8 - v.bits * (x % per + 1)));
  }
  return out;
}

inline std::vector<uint8_t> frame_data(const AviVideo& v, const std::vector<uint8_t>& f) {
  const size_t row = v.bits >= 8 ? static_cast<size_t>(v.width) * v.bits / 8 : static_cast<size_t>(v.width);
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < v.height; ++i) {
    const int32_t y = v.top_down ? i : v.height - 1 - i;
    const uint8_t* src = f.data() + row * y;
    if (v.rle8) {
      for (int32_t x = 0; x < v.width;) {
        int32_t n = 1;
        while (x + n < v.width && n < 255 && src[x + n] == src[x]) ++n;
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(src[x]);
        x += n;
      }
      out.push_back(0);
      out.push_back(i + 1 == v.height ? 1 : 0);  // end of line, or end of bitmap
    } else {
      std::vector<uint8_t> r = stored_row(v, src);
      out.insert(out.end(), r.begin(), r.end());
    }
  }
  return out;
}

inline std::vector<uint8_t> build_avi(const AviVideo& v) {
  const uint32_t n = static_cast<uint32_t>(v.frames.size());
  const bool sound = v.sound_bytes_per_frame > 0;
  std::vector<uint8_t> avih;
  put32(&avih, static_cast<uint32_t>(1000000ull * v.scale / v.rate));
  for (uint32_t x : {0u, 0u, 0x10u, n, 0u, sound ? 2u : 1u, 0u, static_cast<uint32_t>(v.width),
                     static_cast<uint32_t>(v.height), 0u, 0u, 0u, 0u})
    put32(&avih, x);
  std::vector<uint8_t> strh;
  fourcc(&strh, "vids");
  fourcc(&strh, v.rle8 ? "mrle" : "DIB ");
  for (uint32_t x : {0u, 0u, 0u, v.scale, v.rate, 0u, n, 0u, 0xffffffffu, 0u}) put32(&strh, x);
  put16(&strh, 0);
  put16(&strh, 0);
  put16(&strh, static_cast<uint32_t>(v.width));
  put16(&strh, static_cast<uint32_t>(v.height));
  std::vector<uint8_t> strf;
  put32(&strf, 40);
  put32(&strf, static_cast<uint32_t>(v.width));
  put32(&strf, static_cast<uint32_t>(v.top_down ? -v.height : v.height));
  put16(&strf, 1);
  put16(&strf, v.bits);
  put32(&strf, v.rle8 ? 1 : 0);
  put32(&strf, 0);
  put32(&strf, 0);
  put32(&strf, 0);
  put32(&strf, v.clr_used);
  put32(&strf, 0);
  for (uint32_t c : v.palette) put32(&strf, c);
  std::vector<uint8_t> strl;
  chunk(&strl, "strh", strh);
  chunk(&strl, "strf", strf);
  std::vector<uint8_t> hdrl;
  chunk(&hdrl, "avih", avih);
  chunk(&hdrl, "LIST", list("strl", strl));
  if (sound) {
    std::vector<uint8_t> ash, asf, asl;
    fourcc(&ash, "auds");
    put32(&ash, 0);
    for (uint32_t x : {0u, 0u, 0u, 2u, v.sound_rate * 2, 0u, n * v.sound_bytes_per_frame / 2, 0u, 0xffffffffu, 2u})
      put32(&ash, x);
    for (int i = 0; i < 4; ++i) put16(&ash, 0);
    put16(&asf, 1);  // PCM, in our own 18-byte form
    put16(&asf, 1);
    put32(&asf, v.sound_rate);
    put32(&asf, v.sound_rate * 2);
    put16(&asf, 2);
    put16(&asf, 16);
    put16(&asf, 0);
    chunk(&asl, "strh", ash);
    chunk(&asl, "strf", asf);
    chunk(&hdrl, "LIST", list("strl", asl));
  }
  std::vector<uint8_t> movi, idx;
  fourcc(&movi, "movi");
  for (uint32_t i = 0; i < n; ++i) {
    if (sound) {
      const uint32_t at = static_cast<uint32_t>(movi.size());
      chunk(&movi, "01wb", std::vector<uint8_t>(v.sound_bytes_per_frame, static_cast<uint8_t>(i)));
      fourcc(&idx, "01wb");
      put32(&idx, 0x10);
      put32(&idx, at);
      put32(&idx, v.sound_bytes_per_frame);
    }
    const std::vector<uint8_t> data = frame_data(v, v.frames[i]);
    const uint32_t at = static_cast<uint32_t>(movi.size());
    chunk(&movi, v.rle8 ? "00dc" : "00db", data);
    fourcc(&idx, v.rle8 ? "00dc" : "00db");
    put32(&idx, 0x10);
    put32(&idx, at);
    put32(&idx, static_cast<uint32_t>(data.size()));
  }
  std::vector<uint8_t> body;
  fourcc(&body, "AVI ");
  chunk(&body, "LIST", list("hdrl", hdrl));
  chunk(&body, "LIST", movi);
  chunk(&body, "idx1", idx);
  std::vector<uint8_t> file;
  chunk(&file, "RIFF", body);
  return file;
}

// The data of every chunk whose id ends in "db" or "dc" inside the "movi" list, in file order (a RIFF
// walk independent of the system's reader), and the stream format (strf of the first stream).
struct AviChunks {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> format;
};
inline void walk(const uint8_t* p, size_t n, bool in_movi, AviChunks* out) {
  size_t at = 0;
  while (at + 8 <= n) {
    const uint32_t size = get32(p + at + 4);
    if (size > n - at - 8) break;
    const uint8_t* data = p + at + 8;
    if (std::memcmp(p + at, "LIST", 4) == 0 || std::memcmp(p + at, "RIFF", 4) == 0) {
      walk(data + 4, size - 4, std::memcmp(data, "movi", 4) == 0, out);
    } else if (in_movi && (std::memcmp(p + at + 2, "db", 2) == 0 || std::memcmp(p + at + 2, "dc", 2) == 0)) {
      out->frames.emplace_back(data, data + size);
    } else if (std::memcmp(p + at, "strf", 4) == 0 && out->format.empty()) {
      out->format.assign(data, data + size);
    }
    at += 8 + size + (size & 1);
  }
}

}  // namespace avi_test
