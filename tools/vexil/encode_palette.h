// Palette side of the encoder: 8-bit levels to the stored 6-bit levels, and the palette chunk that edits
// the previous palette into the next one with keep, copy and set commands.
#pragma once

#include <cstdint>
#include <vector>

// The 8-bit level a stored 6-bit level v (0..63) stands for: the 6 bits followed by their own top 2 bits.
inline uint8_t EncodeLevel8(uint8_t v) { return static_cast<uint8_t>(4 * v + (v >> 4)); }

// The 6-bit level whose 8-bit level is nearest to level (the lower one on a tie).
uint8_t EncodeLevel6(uint8_t level);

// Converts a palette of 256 x (red, green, blue) 8-bit levels to 6-bit levels. Returns how many of the
// 768 levels were not exactly storable and were rounded.
uint32_t EncodeQuantizePalette(const uint8_t in8[768], uint8_t out6[768]);

// The palette chunk that turns palette prev6 into next6 (both 6-bit levels), as stored in a frame: the
// length byte (in units of 4 bytes, counting itself), the commands, zero padding to a multiple of 4.
std::vector<uint8_t> EncodePaletteChunk(const uint8_t prev6[768], const uint8_t next6[768]);
