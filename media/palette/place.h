// Placing new palette colours into palette slots so that the pixels of the previous frame change as
// little as possible, and counting that frame's use of each entry.
#pragma once

#include <cstdint>

// Counts the palette index of every pixel of the previous 8-bit frame's visible area into usage (256
// counters, added to): the area is (canvas width - |x offset| - right margin) columns by (canvas height
// - |y offset| - bottom margin) rows, |x offset| columns and |y offset| rows into the frame; the other
// canvas pixels count for index 0. Offsets and margins are clipped to the canvas, and a frame whose
// pitch is below its width is not read (it counts as all index 0).
void PaletteCountUsage(const uint8_t* frame, int32_t width, int32_t height, int32_t pitch, int32_t x_offset,
                       int32_t y_offset, int32_t right, int32_t bottom, uint64_t usage[256]);

// Puts colours (count × red, green, blue, in box order; count <= slots) into the palette entries
// first .. first + slots - 1, choosing for each colour the slot that minimises the change seen in the
// pixels of the previous frame: the better of two greedy placements (colour by colour, slot by slot)
// by the total of usage × distance to the old colours. Slots left over keep their old colours.
void PalettePlace(uint8_t palette[768], int32_t first, int32_t slots, const uint8_t* colours, int32_t count,
                  const uint64_t usage[256]);

// The same, searching every best pair afresh at every step (slow; the twin the fast one is tested
// against).
void PalettePlaceReference(uint8_t palette[768], int32_t first, int32_t slots, const uint8_t* colours,
                           int32_t count, const uint64_t usage[256]);
