// The differential Huffman sound coding: per-channel sample deltas coded with byte trees.
#pragma once

#include <cstdint>

// Bytes of the process-wide work area: four byte trees of 2048 bytes each.
constexpr uint32_t VEXIL_DIFF_WORK_SIZE = 8192;

// Decodes the differential stream data[0..data_size) (a chunk's data after its two size words) into
// the ring [ring_start, ring_end), starting at write_pos and wrapping from ring_end to ring_start, and
// stops after exactly pcm_bytes bytes (also inside a sample). work is VEXIL_DIFF_WORK_SIZE bytes,
// 4-byte aligned; its trees are rebuilt from every stream. Bits past data_size read as 0, so nothing
// outside the data, the ring or the work area is touched whatever the stream holds.
// Returns the bytes written: pcm_bytes, or 0 when the stream says it holds nothing or its trees cannot
// be read (the ring is then unchanged). A destination without wrapping is ring_start = write_pos and
// ring_end = write_pos + pcm_bytes. *damaged (when not null) is set to true when the stream ran past
// data_size or its trees could not be read, and left alone otherwise.
uint32_t decode_differential(const uint8_t* data, uint32_t data_size, uint32_t pcm_bytes, void* work,
                             uint8_t* ring_start, uint8_t* ring_end, uint8_t* write_pos, bool* damaged = nullptr);
