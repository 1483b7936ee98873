// VexilDecodeSoundChunk: one frame's sound chunk of one track decoded into caller memory, for clients
// that read a movie's sound without playing it.
#include <cstring>

#include "runtime/differential.h"
#include "runtime/movie.h"
#include "runtime/sound_seam.h"
#include "runtime/sound_transform.h"
#include "runtime/vexil.h"

namespace {

// The track a track bit selects (its lowest bit among the seven), or -1.
int track_of(uint32_t track_bit) {
  for (int k = 0; k < 7; ++k)
    if (track_bit & (VEXIL_TRACK0 << k)) return k;
  return -1;
}

// The transform decoder VexilDecodeSoundChunk keeps for track k, created on first use.
void* chunk_decoder(VexilMovie* m, int k) {
  if (!m->sound_decoders[k]) m->sound_decoders[k] = sound_transform_create(m, m->track_format[k]);
  return m->sound_decoders[k];
}

// The decode proper; capacity is the destination's size (UINT32_MAX: trusted to be large enough).
// Sizes that end inside a sample frame lose that partial frame, as when the chunk is played.
uint32_t decode_chunk(VexilMovie* m, uint32_t track_bit, void* destination, uint32_t capacity) {
  if (!m || m->read_failed || !destination) return 0;
  const int k = track_of(track_bit);
  if (k < 0 || !m->sound_chunk[k]) return 0;
  const uint8_t* chunk = m->sound_chunk[k];
  const uint32_t len = load_le32(chunk);
  const uint32_t format = m->track_format[k];
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (!(format & VEXIL_TRACK_COMPRESSED)) {
    const uint32_t n = vexil_track_whole_frames(format, len - 4);
    if (n > capacity) return 0;
    memcpy(out, chunk + 4, n);
    return n;
  }
  if (len < 8) return 0;
  const uint32_t stated = load_le32(chunk + 4);
  if (stated == 0 || stated == 0xFFFFFFFFu) return stated;
  const uint8_t* data = chunk + 8;
  bool damaged = false;
  uint32_t produced = 0;
  if (format & VEXIL_TRACK_TRANSFORM) {
    void* decoder = chunk_decoder(m, k);
    if (!decoder) return 0;
    const uint32_t block = sound_transform_max_block(decoder);
    uint32_t room = capacity;
    if (capacity == UINT32_MAX) {
      room = stated > UINT32_MAX - block ? UINT32_MAX : stated + block;
    } else if (capacity < block || stated > capacity - block) {
      return 0;
    }
    uint8_t* at = out;
    produced = sound_transform_run(decoder, data, chunk + len, stated, room, &damaged,
                                   [&](const uint8_t* pcm, uint32_t bytes) {
                                     memcpy(at, pcm, bytes);
                                     at += bytes;
                                   });
  } else {
    produced = vexil_track_whole_frames(format, stated);
    if (produced > capacity) return 0;
    void* work = sound_work_area(m);
    if (!work) return 0;
    const uint32_t got = decode_differential(data, len - 8, produced, work, out, out + produced, out, &damaged);
    // A stream that holds nothing or cannot be read gives silence of its stated length.
    if (got < produced) memset(out + got, (format & VEXIL_TRACK_16BIT) ? 0 : 0x80, produced - got);
  }
  if (damaged) m->frame_damage |= VEXIL_DAMAGE_SOUND;
  return produced;
}

}  // namespace

uint32_t VexilSoundChunkCapacity(VexilMovie* m, uint32_t track_bit) {
  if (!m || m->read_failed) return 0;
  const int k = track_of(track_bit);
  if (k < 0 || !m->sound_chunk[k]) return 0;
  const uint8_t* chunk = m->sound_chunk[k];
  const uint32_t len = load_le32(chunk);
  const uint32_t format = m->track_format[k];
  if (!(format & VEXIL_TRACK_COMPRESSED)) return vexil_track_whole_frames(format, len - 4);
  if (len < 8) return 0;
  const uint32_t stated = load_le32(chunk + 4);
  if (stated == 0 || stated == 0xFFFFFFFFu) return 0;
  if (!(format & VEXIL_TRACK_TRANSFORM)) return vexil_track_whole_frames(format, stated);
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
