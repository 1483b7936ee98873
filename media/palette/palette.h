// Colour keys and palette ranges of the palette analysis: 18-bit keys (6 bits a channel), the widening
// of 6-bit levels back to 8 bits, and the entries the 20 Windows system colours reserve (the colours
// themselves are in media/deliver/palette.h).
#pragma once

#include <cstdint>

enum { PALETTE_KEYS = 1 << 18 };

// The key of an 0xAARRGGBB colour: the top 6 bits of red in bits 12-17, of green in 6-11, of blue in 0-5.
inline uint32_t PaletteKey(uint32_t argb) {
  return ((argb >> 6) & 0x3F000u) | ((argb >> 4) & 0xFC0u) | ((argb >> 2) & 0x3Fu);
}
inline uint32_t PaletteKeyRed(uint32_t key) { return key >> 12; }
inline uint32_t PaletteKeyGreen(uint32_t key) { return (key >> 6) & 63; }
inline uint32_t PaletteKeyBlue(uint32_t key) { return key & 63; }

// A 6-bit level widened to 8 bits with its own top bits, so that 63 gives 255 and a level that came from
// a 6-bit palette gets its 8-bit value back.
inline uint32_t PaletteWiden6(uint32_t v) { return (v << 2) | (v >> 4); }

// The entries a computed palette may use: first .. first + count - 1, less the entries reserved for the
// system colours at its ends (those of the range that fall on 0-9 or 246-255, unless the system-colour
// choice is 2). The computed colours go into entries first + low .. first + low + colours - 1.
struct PaletteRange {
  int32_t first = 0, count = 0;
  int32_t low = 0, high = 0;  // reserved entries at the start and at the end of the range
  int32_t colours = 0;        // count - low - high
  bool reserve = false;       // the system colours are written and their colours removed from analysis
};

// Fills r; false (r untouched) unless 0 <= first, 1 <= count and first + count <= 256.
bool PaletteRangeMake(int32_t first, int32_t count, int32_t system_choice, PaletteRange* r);
