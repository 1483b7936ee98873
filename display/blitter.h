// The pixel-copy blitter: copies rectangles of 8-bit palettised frame memory into a display surface
// at 1x or 2x, for 8-bit and 16-bit (5-5-5 or 5-6-5) displays, with doubled, interlaced or smoothed 2x.
//
// All functions run on the player's thread; only VexilUseMMX touches process-wide state.
#pragma once

#include <cstddef>
#include <cstdint>

// Mode word bits (combine one of the scale bits with one depth code).
constexpr uint32_t VEXIL_BLIT_1X = 1;
constexpr uint32_t VEXIL_BLIT_2X = 2;
constexpr uint32_t VEXIL_BLIT_2X_SMOOTH = 4;     // 2x, in-between pixels from the smoothing table
constexpr uint32_t VEXIL_BLIT_2X_INTERLACE = 8;  // 2x, every second destination row left untouched
constexpr uint32_t VEXIL_BLIT_DEPTH_MASK = 0xC0000000u;
constexpr uint32_t VEXIL_BLIT_555 = 0x80000000u;  // 16-bit: red bits 10-14, green 5-9, blue 0-4
constexpr uint32_t VEXIL_BLIT_565 = 0xC0000000u;  // 16-bit: red bits 11-15, green 5-10, blue 0-4

// Room VexilBlitterModeName needs for every name, terminator included.
constexpr size_t VEXIL_BLIT_NAME_SIZE = 32;

// One allocation: this header (the first 256 bytes), then the tables it points at. Callers may read
// the fields; only the Vexil functions below change them.
struct VexilBlitter {
  uint32_t mode;                // the mode word
  uint8_t* palette;             // 768 bytes, 256 x red, green, blue; null for 8-bit without smoothing
  void* smooth_table;           // 256 x 256 entries: 8-bit indices or 16-bit colours; null without smoothing
  uint16_t* colour_table;       // 256 16-bit colours; null unless created for a 16-bit mode
  uint32_t kernel;              // kernel number, 0-3 and 6-9 (see VexilBlitterModeName)
  uint32_t palette_count;       // incremented whenever the palette changes
  uint32_t colour_table_count;  // palette_count when colour_table was built
  uint32_t smooth_table_count;  // palette_count when smooth_table was built
  uint32_t smooth_table_bits;   // 8 or 16: entry size smooth_table was built with (0: never built)
  uint32_t first_palette;       // 1 until the first palette is set
  uint32_t colour_table_depth;  // VEXIL_BLIT_555 or VEXIL_BLIT_565: packing colour_table was built with
  uint32_t smooth_table_depth;  // the same for a 16-bit smooth_table
};

// Creates a blitter for mode. The tables it can hold are fixed here: a 16-bit mode gets the colour
// table, a smoothing mode the smoothing table. Every table starts zeroed (black) until a palette is set.
// Returns null when the allocation fails or the depth code is 0x40000000 (not a depth).
VexilBlitter* VexilBlitterCreate(uint32_t mode);

// Switches to mode and rebuilds the tables its kernel needs. Returns 1, or 0 (nothing changed) for a
// null blitter, an invalid depth code, or a mode needing a table the blitter was not created with.
int VexilBlitterSetMode(VexilBlitter* blitter, uint32_t mode);

// Sets the palette: 256 entries laid out as layout says (bit 2: four bytes per entry, else three;
// bit 3 with bit 2: a leading pad byte; bit 1: blue first; bit 0: every component a 16-bit word whose
// low byte counts). Tables are rebuilt only when the colours differ from the stored ones, and always
// for the first palette. A blitter without palette storage (8-bit, no smoothing) needs none and
// ignores it. Returns 0 for a null blitter or palette, else 1.
int VexilBlitterSetPalette(VexilBlitter* blitter, const void* palette, uint32_t layout);

// Copies the w x h rectangle at (src_x, src_y) of the 8-bit frame src (src_pitch bytes per row) to
// dest, which points at the surface position of the frame's origin; the rectangle lands at (dest_x,
// dest_y) in frame coordinates, scaled by the kernel (x2 in 2x modes, 2 bytes per pixel in 16-bit
// modes). Pitches may be negative (bottom-up buffers); the rectangle's (scaled) right edge must lie
// within |pitch| bytes of dest and src. The caller guarantees both buffers hold the rectangle's rows.
// Returns 1 (also when w or h is 0, copying nothing), or 0 without writing for a null blitter, dest or
// src, negative sizes or coordinates, a rectangle reaching past the pitch, or offsets that overflow.
int VexilBlitterCopy(VexilBlitter* blitter, void* dest, int32_t dest_pitch, int32_t dest_x,
                     int32_t dest_y, const void* src, int32_t src_pitch, int32_t src_x, int32_t src_y,
                     int32_t w, int32_t h);

// Writes the kernel's name ("8-bit 1x" ... "16-bit 2x Smoothing", with " using MMX" for kernels 1 and 2
// while MMX is in use) into buffer, truncated to size - 1 characters; returns buffer. With a
// null blitter the text is empty and the result null; a null buffer or size 0 returns null.
const char* VexilBlitterModeName(const VexilBlitter* blitter, char* buffer, size_t size);

// Frees the blitter; null is allowed.
void VexilBlitterFree(VexilBlitter* blitter);

// Process-wide MMX switch. request 0 disables the MMX kernels, 1 enables them again, anything else only
// asks. Returns 1 when the MMX kernels are used after the request, else 0 (always 0 where they are not
// built, i.e. everywhere but x86, or on a processor without MMX).
int VexilUseMMX(int request);

// The sound service to call before and after a long table rebuild, so that sound keeps playing; the
// sound driver installs it. Null (the default) calls nothing.
void blitter_set_sound_service(void (*service)());
