// The screen arithmetic that needs no window system: sizes, type fit, palette merging with the static
// colours, blit mode choice, output scaling, work-area clipping and the rectangle batch.
#pragma once

#include <cstdint>

#include "display/screen.h"

// Bytes per frame memory row: width rounded up to a multiple of 8.
int32_t screen_pitch(int32_t width);
// Records the rectangle batch holds: max(16, (width / 64 x height / 4) / 2).
int32_t screen_batch_capacity(int32_t width, int32_t height);
// Colours of a display with the given planes and bits per pixel: 2^(planes x bits), exponent capped at 24.
uint32_t screen_colour_count(int32_t planes, int32_t bits_per_pixel);

// Whether a full-screen type (1, 2, 3) can show width x height; stretched screens never fit.
bool screen_fullscreen_fits(int32_t type, int32_t width, int32_t height, bool stretched);
// Whether the DISPDIB full-screen types are offered on a system whose GetVersion reads version: only
// on the 16/32-bit systems (platform bit 31 set), the only ones with the 16-bit DISPDIB.DLL. Elsewhere the
// library is never loaded: on a system that merely emulates 16-bit programs, loading it starts a helper
// process that answers only after tens of seconds and then outlives the player.
bool screen_dispdib_offered(uint32_t version);
// True when the out size is not a quarter-pixel multiple of the size (then one bounding rectangle is used).
bool screen_quarter(int32_t width, int32_t height, int32_t out_width, int32_t out_height);
// Whether direct writes are worth preparing: 256..65536 display colours and 1x or exactly 2x output.
bool screen_direct_possible(uint32_t screen_colours, int32_t width, int32_t height, int32_t out_width,
                            int32_t out_height, uint32_t flags);

// The blitter mode word for a primary surface of bits_per_pixel with the given RGB masks, or
// VEXIL_SCREEN_NO_BLIT when the blitter cannot write that format.
uint32_t screen_blit_mode(bool stretched, uint32_t flags, uint32_t bits_per_pixel, uint32_t red_mask,
                          uint32_t green_mask, uint32_t blue_mask);

// Reads entry i of a 256-entry palette in layout code `layout` into red, green, blue.
void screen_palette_entry(const void* palette, uint32_t layout, int i, uint8_t* red, uint8_t* green,
                          uint8_t* blue);

// One logical palette entry as GDI wants it (PALETTEENTRY order): red, green, blue, flags.
struct ScreenPaletteEntry {
  uint8_t red, green, blue, flags;
};
constexpr uint8_t SCREEN_PC_NOCOLLAPSE = 0x04;

// Merges a movie palette into screen->palette_table: entries in [first_usable, end_usable) take the
// movie's colours, with red moved by one where the colour equals a static colour in [end_usable, 256)
// (down when its two low bits are set, else up). logical receives the 256-entry logical palette: the
// entries outside the range copied from palette_table with flags 0 (when first_usable is not 0), the
// movie's with SCREEN_PC_NOCOLLAPSE.
void screen_merge_palette(VexilScreen* screen, const void* palette, uint32_t layout,
                          ScreenPaletteEntry logical[256]);
// The logical palette VexilScreenMakePalette builds from palette_table: PC_NOCOLLAPSE inside the
// usable range, 0 outside.
void screen_logical_palette(const VexilScreen* screen, ScreenPaletteEntry logical[256]);

// A frame rectangle scaled to the output: position and size times out/size, unsigned 64-bit products.
struct ScreenOutRect {
  int32_t x, y, w, h;
};
ScreenOutRect screen_scale_rect(const VexilScreen* screen, int32_t x, int32_t y, int32_t w, int32_t h);

// Clips a frame rectangle whose output lands at screen position (origin_x + x x s, origin_y + y x s),
// s = 2 when doubled else 1, against the work area. x, y, w, h are changed to the part left; the
// screen-side overhangs of a doubled rectangle are converted to source pixels rounding up, so that no
// written pixel lies outside the area. Returns false when nothing is left.
bool screen_clip_to_area(const VexilScreenRect& area, int32_t origin_x, int32_t origin_y, bool doubled,
                         int32_t* x, int32_t* y, int32_t* w, int32_t* h);

// Clips a rectangle to the frame memory; false when nothing is left.
bool screen_clip_to_frame(const VexilScreen* screen, int32_t* x, int32_t* y, int32_t* w, int32_t* h);

// Appends a rectangle to the batch when it is in collect mode and not full; true when recorded.
bool screen_batch_append(VexilScreen* screen, void* dc, int32_t dest_x, int32_t dest_y, int32_t x,
                         int32_t y, int32_t w, int32_t h);

// Whether two rectangles overlap (right and bottom exclusive).
bool screen_rects_overlap(const VexilScreenRect& a, const VexilScreenRect& b);
