// Test helper: an independent reader of the AVI files the output writer makes. It walks the RIFF
// structure chunk by chunk (main header, stream headers and formats, the 'movi' chunks in file order,
// the 'idx1' index) and says what does not hold together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace riffwalk {

// Reads four bytes as a little-endian value; the top byte is widened to uint32_t before its shift
// by 24, so a byte of 0x80 or more does not land in the sign bit of an int (bytes 01 00 00 80 give
// 0x80000001).
inline uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
inline uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// A four-character code is taken as exactly four bytes, with no terminator expected.
inline std::string id(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

// Fields as read from a 'strh' member at its fixed offsets; format holds the raw bytes of the
// matching 'strf'.
struct Stream {
  std::string type, handler;
  uint32_t flags = 0, initial_frames = 0, scale = 0, rate = 0, start = 0, length = 0, suggested = 0, quality = 0,
           sample_size = 0;
  int16_t rect[4] = {};
  std::vector<uint8_t> format;
};

struct Chunk {
  std::string id;
  std::vector<uint8_t> data;
  // Measured from the start of the 'movi' code, so the first chunk in the list has offset 4, the
  // same base the idx1 entries are checked against.
  uint32_t offset = 0;  // of the chunk header, from the 'movi' four-character code
  uint32_t flags = 0;   // from the index
};

struct Avi {
  std::string error;  // empty when the file holds together
  uint32_t usec_per_frame = 0, max_bytes_per_second = 0, flags = 0, total_frames = 0, initial_frames = 0,
           stream_count = 0, suggested = 0, width = 0, height = 0;
  std::vector<Stream> streams;
  std::vector<Chunk> chunks;  // the 'movi' list in file order
  uint32_t movi_at = 0;       // file offset of the 'movi' list's header

  // The data chunks of one id ("00db", "01wb"...), in order.
  std::vector<const Chunk*> of(const std::string& chunk_id) const {
    std::vector<const Chunk*> out;
    for (const Chunk& c : chunks) {
      if (c.id == chunk_id) out.push_back(&c);
    }
    return out;
  }
  // All the bytes of one id, joined.
  std::vector<uint8_t> joined(const std::string& chunk_id) const {
    std::vector<uint8_t> out;
    for (const Chunk* c : of(chunk_id)) out.insert(out.end(), c->data.begin(), c->data.end());
    return out;
  }
};

// Walks the top-level chunks, then checks the counts and the index. It stops at the first problem,
// so the returned Avi holds only what was parsed up to there.
inline Avi walk(const std::vector<uint8_t>& f) {
  Avi a;
  // Keeps only the first reason and returns a copy of the Avi as filled so far, so every early
  // return carries partial results.
  auto fail = [&a](const std::string& why) {
    if (a.error.empty()) a.error = why;
    return a;
  };
  if (f.size() < 12 || id(f.data()) != "RIFF" || id(f.data() + 8) != "AVI ") return fail("no RIFF AVI header");
  // The RIFF size counts every byte after the size field itself, so it must equal the file size
  // minus 8.
  if (u32(f.data() + 4) != f.size() - 8) return fail("RIFF size " + std::to_string(u32(f.data() + 4)) + " in a file of " + std::to_string(f.size()));
  size_t p = 12;
  bool have_index = false;
  std::vector<uint8_t> index;
  while (p + 8 <= f.size()) {
    const std::string cid = id(f.data() + p);
    const uint32_t size = u32(f.data() + p + 4);
    if (p + 8 + size > f.size()) return fail("chunk " + cid + " runs past the end");
    const uint8_t* d = f.data() + p + 8;
    if (cid == "LIST" && size >= 4 && id(d) == "hdrl") {
      size_t q = 4;
      // Starts at 4 to step over the 'hdrl' list type before the members.
      while (q + 8 <= size) {
        const std::string sub = id(d + q);
        const uint32_t n = u32(d + q + 4);
        if (q + 8 + n > size) return fail("hdrl member " + sub + " runs past its list");
        const uint8_t* s = d + q + 8;
        if (sub == "avih") {
          // avih is 56 bytes; the fields at offsets 8 and 40 onward are not read.
          if (n < 56) return fail("short avih");
          a.usec_per_frame = u32(s);
          a.max_bytes_per_second = u32(s + 4);
          a.flags = u32(s + 12);
          a.total_frames = u32(s + 16);
          a.initial_frames = u32(s + 20);
          a.stream_count = u32(s + 24);
          a.suggested = u32(s + 28);
          a.width = u32(s + 32);
          a.height = u32(s + 36);
        } else if (sub == "LIST" && n >= 4 && id(s) == "strl") {
          Stream st;
          size_t r = 4;
          while (r + 8 <= n) {
            const std::string member = id(s + r);
            const uint32_t m = u32(s + r + 4);
            if (r + 8 + m > n) return fail("strl member " + member + " runs past its list");
            const uint8_t* t = s + r + 8;
            if (member == "strh") {
              if (m < 56) return fail("short strh");
              st.type = id(t);
              st.handler = id(t + 4);
              st.flags = u32(t + 8);
              st.initial_frames = u32(t + 16);
              st.scale = u32(t + 20);
              st.rate = u32(t + 24);
              st.start = u32(t + 28);
              st.length = u32(t + 32);
              st.suggested = u32(t + 36);
              st.quality = u32(t + 40);
              st.sample_size = u32(t + 44);
              // The frame rectangle: four signed 16-bit values from offset 48.
              for (int k = 0; k < 4; ++k) st.rect[k] = static_cast<int16_t>(u16(t + 48 + 2 * k));
            } else if (member == "strf") {
              st.format.assign(t, t + m);
            }
            // Chunks of odd size are followed by one pad byte: a 5-byte member advances r by 8 + 5
            // + 1 = 14.
            r += 8 + m + (m & 1);
          }
          a.streams.push_back(st);
        }
        q += 8 + n + (n & 1);
      }
    } else if (cid == "LIST" && size >= 4 && id(d) == "movi") {
      // A list can never start at offset 0, because the RIFF header occupies it, so 0 is used at
      // the end to mean that no 'movi' list was seen.
      a.movi_at = static_cast<uint32_t>(p);
      size_t q = 4;
      while (q + 8 <= size) {
        Chunk c;
        c.id = id(d + q);
        const uint32_t n = u32(d + q + 4);
        if (q + 8 + n > size) return fail("movi chunk " + c.id + " runs past its list");
        c.offset = static_cast<uint32_t>(q);
        c.data.assign(d + q + 8, d + q + 8 + n);
        a.chunks.push_back(c);
        q += 8 + n + (n & 1);
      }
      // The members and their padding must fill the list exactly; a leftover too short for a chunk
      // header is reported here.
      if (q != size) return fail("movi list size leaves " + std::to_string(size - q) + " bytes");
    } else if (cid == "idx1") {
      have_index = true;
      // If the file holds more than one idx1, only the last one is kept.
      index.assign(d, d + size);
    }
    p += 8 + size + (size & 1);
  }
  // Catches a tail shorter than a chunk header, or a last pad byte that the file lacks.
  if (p != f.size()) return fail("trailing bytes after the last chunk");
  if (a.streams.size() != a.stream_count) return fail("avih counts " + std::to_string(a.stream_count) + " streams");
  if (!a.movi_at) return fail("no movi list");
  if (!have_index) return fail("no idx1");
  // Each idx1 entry is 16 bytes (code, flags, offset, size), and there must be exactly one per
  // 'movi' chunk.
  if (index.size() != 16 * a.chunks.size()) return fail("idx1 has " + std::to_string(index.size() / 16) + " entries for " + std::to_string(a.chunks.size()) + " chunks");
  for (size_t i = 0; i < a.chunks.size(); ++i) {
    const uint8_t* e = index.data() + 16 * i;
    Chunk& c = a.chunks[i];
    // Entry i must describe chunk i: same code, same offset from 'movi' and same unpadded size.
    if (id(e) != c.id || u32(e + 8) != c.offset || u32(e + 12) != c.data.size()) {
      return fail("idx1 entry " + std::to_string(i) + " does not match chunk " + c.id);
    }
    c.flags = u32(e + 4);
  }
  return a;
}

}  // namespace riffwalk
