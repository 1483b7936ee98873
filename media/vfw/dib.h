// Packed device-independent bitmaps as the AVI and DirectShow readers receive decoded frames: a
// BITMAPINFOHEADER (biSize bytes), the colour table or the three BI_BITFIELDS masks, then the pixel rows
// (bottom-up, or top-down with a negative height). Parsing checks every size against the bytes the
// caller knows to be there; conversion turns the rows into a picture the frame delivery takes (8-bit
// indices with a palette, 16-bit 5-5-5, 24-bit or 32-bit). Plain functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct DibFrame {
  int32_t width, height;  // height positive; top_down tells the row order
  bool top_down;
  int32_t bits;           // 1, 4, 8, 16, 24 or 32 as stored
  bool rgb565;            // 16 bits with the 5-6-5 masks
  uint32_t colours;       // colour-table entries present (bits <= 8)
  size_t table_offset;    // where the colour table starts
  size_t pixel_offset;    // where the rows start: biSize + the real table (or masks) size
  size_t row_bytes;       // stored bytes per row (rounded up to 4)
  size_t size;            // header, table and rows
  int32_t picture_bits;   // depth of the converted picture: 8 (1 to 8 bits), 16, 24 or 32 (5-6-5 frames)
};

// Largest side accepted.
constexpr int32_t DIB_MAX_SIDE = 32768;

// Reads the header of a packed bitmap of which available bytes may be read. False for an unknown
// layout (compression other than none or 5-5-5/5-6-5 masks, a depth other than 1, 4, 8, 16, 24 or 32),
// a side of 0 or above DIB_MAX_SIDE, or when the table and rows do not fit available.
bool dib_parse(const uint8_t* dib, size_t available, DibFrame* frame);

// The colour table as 256 × (red, green, blue): the entries present, the rest black. True when the
// palette differs from what out held.
bool dib_palette(const uint8_t* dib, const DibFrame& frame, uint8_t* out);

// Bytes of the buffer dib_picture needs for a frame (0 when the rows can be used as they are).
size_t dib_picture_scratch(const DibFrame& frame);

// The frame as a picture: its top row and the distance between rows (negative for bottom-up storage).
// Depths that the delivery does not take (1 and 4 bits, 5-6-5) are converted into scratch (of
// dib_picture_scratch bytes): 1 and 4 bits expanded to 8 with the leftmost pixel in the high bits, 5-6-5
// widened to 32-bit 0x00RRGGBB.
const uint8_t* dib_picture(const uint8_t* dib, const DibFrame& frame, uint8_t* scratch, ptrdiff_t* pitch);
