// Frames of the output writer's callers (8-bit indices or 32-bit 0x00RRGGBB words, rows top-down) copied
// into the 8- or 24-bit rows of a still picture or an AVI frame, and palettes turned into colour tables.
#pragma once

#include <cstddef>
#include <cstdint>

// One row of n pixels from src into dst. palette: 256 × (red, green, blue), used by 8 to 24 bits.
typedef void (*OGRowFn)(const uint8_t* src, uint8_t* dst, int32_t n, const uint8_t* palette);

// The row copier from 8 or 32 bits (source) to 8 or 24 bits (destination); null for 32 to 8.
OGRowFn og_row_copier(int32_t source_bits, int32_t dest_bits);

// Copies width × height pixels: source rows top-down, source_pitch pixels apart; destination rows from
// dest_top, dest_pitch bytes apart (negative for bottom-up storage).
void og_copy_frame(const void* source, int32_t source_bits, int32_t source_pitch, const uint8_t* palette,
                   uint8_t* dest_top, ptrdiff_t dest_pitch, int32_t dest_bits, int32_t width, int32_t height);

// A palette of 256 × (red, green, blue) as 256 colour-table entries (blue, green, red, 0).
void og_colour_table(const uint8_t* palette, uint8_t* table);
