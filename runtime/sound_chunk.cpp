// VexilDecodeSoundChunk: one frame's sound chunk of one track decoded into caller memory, for clients
// that read a movie's sound without playing it.
#include <cstring>

#include "runtime/differential.h"
#include "runtime/movie.h"
#include "runtime/sound_seam.h"
#include "runtime/sound_transform.h"
#include "runtime/vexil.h"

namespace {

constexpr uint32_t kCompressed = 1u << 31;
constexpr uint32_t kTransformFirst = 1u << 26;
constexpr uint32_t kTransformSecond = 1u << 27;

uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The track a track bit selects (its lowest bit among the seven), or -1.
int track_of(uint32_t track_bit) {
  for (int k = 0; k < 7; ++k)
    if (track_bit & (VEXIL_TRACK0 << k)) return k;
  return -1;
}

bool transform_coded(uint32_t format) { return (format & (kTransformFirst | kTransformSecond)) != 0; }

// The transform decoder VexilDecodeSoundChunk keeps for track k, created on first use.
void* chunk_decoder(VexilMovie* m, int k) {
  if (!m->sound_decoders[k]) {
    const uint32_t format = m->track_format[k];
    m->sound_decoders[k] =
        sound_transform_create(format & 0xFFFFFF, (format & (1u << 28)) ? 2 : 1, (format & kTransformFirst) ? 1 : 0);
  }
  return m->sound_decoders[k];
}

// The decode proper; capacity is the destination's size (UINT32_MAX: trusted to be large enough).
uint32_t decode_chunk(VexilMovie* m, uint32_t track_bit, void* destination, uint32_t capacity) {
  if (!m || m->read_failed || !destination) return 0;
  const int k = track_of(track_bit);
  if (k < 0 || !m->sound_chunk[k]) return 0;
  const uint8_t* chunk = m->sound_chunk[k];
  const uint32_t len = get_u32(chunk);
  const uint32_t format = m->track_format[k];
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (!(format & kCompressed)) {
    if (len - 4 > capacity) return 0;
    memcpy(out, chunk + 4, len - 4);
    return len - 4;
  }
  if (len < 8) return 0;
  const uint32_t stated = get_u32(chunk + 4);
  if (stated == 0 || stated == 0xFFFFFFFFu) return stated;
  const uint8_t* data = chunk + 8;
  const uint8_t* end = chunk + len;
  if (transform_coded(format)) {
    void* decoder = chunk_decoder(m, k);
    if (!decoder) return 0;
    const uint32_t block = sound_transform_max_block(decoder);
    if (capacity != UINT32_MAX && (capacity < block || stated > capacity - block)) return 0;
    uint32_t produced = 0;
    while (produced < stated) {
      const uint8_t* pcm = nullptr;
      const uint8_t* next = nullptr;
      uint32_t bytes = 0;
      if (!sound_transform_block(decoder, data, end, &pcm, &bytes, &next)) break;
      if (bytes > block) bytes = block;
      memcpy(out + produced, pcm, bytes);
      produced += bytes;
      data = next;
    }
    return produced;
  }
  if (stated > capacity) return 0;
  void* work = sound_work_area(m);
  if (!work) return 0;
  const uint32_t got = decode_differential(data, len - 8, stated, work, out, out + stated, out);
  // A stream that holds nothing or cannot be read gives silence of its stated length.
  if (got < stated) memset(out + got, (format & (1u << 29)) ? 0 : 0x80, stated - got);
  return stated;
}

}  // namespace

uint32_t VexilSoundChunkCapacity(VexilMovie* m, uint32_t track_bit) {
  if (!m || m->read_failed) return 0;
  const int k = track_of(track_bit);
  if (k < 0 || !m->sound_chunk[k]) return 0;
  const uint8_t* chunk = m->sound_chunk[k];
  const uint32_t len = get_u32(chunk);
  const uint32_t format = m->track_format[k];
  if (!(format & kCompressed)) return len - 4;
  if (len < 8) return 0;
  const uint32_t stated = get_u32(chunk + 4);
  if (stated == 0 || stated == 0xFFFFFFFFu) return 0;
  if (!transform_coded(format)) return stated;
  void* decoder = chunk_decoder(m, k);
  if (!decoder) return 0;
  const uint32_t block = sound_transform_max_block(decoder);
  return stated > UINT32_MAX - block ? UINT32_MAX : stated + block;
}

uint32_t VexilDecodeSoundChunk(VexilMovie* movie, uint32_t track_bit, void* destination) {
  return decode_chunk(movie, track_bit, destination, UINT32_MAX);
}

uint32_t VexilDecodeSoundChunkInto(VexilMovie* movie, uint32_t track_bit, void* destination, uint32_t capacity) {
  return decode_chunk(movie, track_bit, destination, capacity);
}
