// The flic writer's chunk encoders: palette packets for changed entries, BYTE_RUN, DELTA_FLI (LC) and
// DELTA_FLC (SS2). Images are width x height bytes, rows top-down, no padding.
#pragma once

#include <cstdint>

// Largest COLOR_256 chunk data: the packet count and at most 128 packets of 2 bytes holding 256 entries.
constexpr uint32_t FLIC_PALETTE_DATA_MAX = 2 + 128 * 2 + 768;

// COLOR_256 data for the entries of palette that differ from old (768 bytes each), or for all 256
// entries when whole is set (one packet). Returns the data size; 0 when nothing differs.
uint32_t flic_encode_palette(const uint8_t* palette, const uint8_t* old, bool whole,
                             uint8_t out[FLIC_PALETTE_DATA_MAX]);

// The image encoders write into out and return the data size, which is always below limit; they give
// up and return 0 as soon as the data would reach limit bytes (out needs limit bytes).
uint32_t flic_encode_brun(const uint8_t* image, uint32_t width, uint32_t height, uint8_t* out, uint32_t limit);
// LC against previous; the images must differ. Rows of at most 255 packets (else it gives up).
uint32_t flic_encode_lc(const uint8_t* image, const uint8_t* previous, uint32_t width, uint32_t height,
                        uint8_t* out, uint32_t limit);
// SS2 against previous; width must be even and the images must differ.
uint32_t flic_encode_ss2(const uint8_t* image, const uint8_t* previous, uint32_t width, uint32_t height,
                         uint8_t* out, uint32_t limit);
