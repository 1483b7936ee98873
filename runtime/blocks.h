// Video block decoding: runs of mono, full, skip and solid 4x4 blocks written into the output binding.
#pragma once

#include <cstdint>

struct VexilMovie;

// Run lengths in blocks for the 64 run codes of a block descriptor.
extern const uint16_t VEXIL_RUN_TABLE[64];

// Decodes the current frame's video data (movie->video_data, frame_bytes - video_offset bytes, read
// with the 8 spare bytes that follow every frame in the frame buffer) into the bound output, resetting
// the trees' recent values first and rebuilding the 16-bit colour table when a palette was applied.
// Updates the binding's change map. Reads nothing outside the data plus its spare bytes and writes
// nothing outside the bound picture, whatever the data holds; data that runs out before the last block
// adds VEXIL_DAMAGE_VIDEO to the frame's damage. Without a binding it does nothing.
// Returns true (there is no failure: damaged data gives a damaged picture).
bool blocks_decode(VexilMovie* movie);
