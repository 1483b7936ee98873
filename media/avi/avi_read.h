// A portable reader of AVI files (RIFF 'AVI '): the stream headers and formats of the header list, and
// where each stream's chunks lie, from the 'idx1' index (offsets relative to the 'movi' list or
// absolute, found out from the file) or, when the index is missing or unusable, from a walk of the
// 'movi' list and its 'rec ' lists. Every size is checked against the file before it is used or
// allocated; a damaged file fails at open or gives chunks marked unreadable. Plain functions; one
// thread per handle.
#pragma once

#include <cstdint>

struct AviFile;

// One chunk of a stream.
struct AviChunk {
  uint64_t at;     // file position of its first data byte
  uint32_t size;   // data bytes
  uint32_t flags;  // AVI_CHUNK_* bits
};

constexpr uint32_t AVI_CHUNK_KEY = 0x10;         // a key frame (from the index; a walk marks none)
constexpr uint32_t AVI_CHUNK_UNREADABLE = 0x1000;  // the index places it outside the file

// A video stream's palette change ('xxpc' chunk): it applies from video chunk `frame` on.
struct AviPaletteChange {
  uint64_t at;
  uint32_t size;
  uint32_t frame;
};

constexpr uint32_t avi_fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// What the header list says of one stream, and its chunks in file order.
struct AviStreamInfo {
  uint32_t type;         // avi_fourcc("vids"), avi_fourcc("auds"), ...; 0 without a stream header
  uint32_t handler;
  uint32_t scale, rate;  // rate / scale units per second
  uint32_t start, length;
  uint32_t sample_size;
  const uint8_t* format;  // the 'strf' chunk (format_size bytes; null when absent)
  uint32_t format_size;
  const AviChunk* chunks;  // video: frames (palette changes apart); sound: data chunks
  uint32_t chunk_count;
  const AviPaletteChange* palette_changes;
  uint32_t palette_change_count;
};

// Opens and parses name. Null when it is not an AVI file, its header list is damaged, or memory runs
// short. The handle owns its file until avi_close.
AviFile* avi_open(const char* name);
void avi_close(AviFile* file);

uint32_t avi_stream_count(const AviFile* file);
// Stream i's description (valid until avi_close); null when i is out of range.
const AviStreamInfo* avi_stream(const AviFile* file, uint32_t i);
// Index of the nth stream (from 0) of a type, or -1.
int32_t avi_find_stream(const AviFile* file, uint32_t type, uint32_t nth);
uint64_t avi_file_size(const AviFile* file);

// Reads up to count bytes of a stream's data (its chunks one after another, as a sound stream is read)
// from byte offset on into dest; returns the bytes read, short at the end of the data or at a chunk that
// cannot be read. 0 when stream is out of range or memory runs short.
uint32_t avi_read_stream(AviFile* file, uint32_t stream, uint64_t offset, uint8_t* dest, uint32_t count);

// Reads size bytes of the file at position at into dest; false when they are not all there.
bool avi_read_at(AviFile* file, uint64_t at, void* dest, uint32_t size);
