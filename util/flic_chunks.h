// Decoding of one flic frame's chunks (palette packets, line deltas, runs, copies) into a frame buffer
// and a palette. Every read stays inside the frame's data and inside its chunk; every write stays inside
// the width x height rectangle and the 256 palette entries.
#pragma once

#include <cstddef>
#include <cstdint>

// The frame buffer: rows top-down, stride bytes apart, one palette index per byte. Decoders write only
// the first width bytes of the first height rows.
struct FlicCanvas {
  uint8_t* pixels;
  size_t stride;
  uint32_t width;   // 1..FLIC_MAX_SIZE
  uint32_t height;  // 1..FLIC_MAX_SIZE
};

// Decodes up to chunk_count chunks from data (size bytes: the frame without its 16-byte header) into
// canvas and palette (256 entries of red, green, blue, 8 bits each). A chunk whose size is below its
// 6-byte header ends the frame; a chunk running past the data is decoded as far as the data goes, and
// so is each chunk whose own contents run short. Unknown chunk types are skipped. Returns true when
// the frame held a palette chunk. *damaged (when given) tells whether the frame was damaged: a chunk
// whose contents ran out before its decoder was done, a chunk size below 6, or fewer chunks than
// chunk_count.
bool flic_decode_frame(const uint8_t* data, uint32_t size, uint32_t chunk_count, const FlicCanvas& canvas,
                       uint8_t* palette, bool* damaged = nullptr);
