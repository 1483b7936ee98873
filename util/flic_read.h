// The flic reader (ZLTFlic family): FLI and FLC animations read frame by frame into the caller's 8-bit
// frame buffer, with the current 256-colour palette. Exported from zltutil.
#pragma once

#include <cstdint>

#include "platform/callconv.h"
#include "util/zltfile.h"

// The reader record, from ZLTFlicOpen, freed by ZLTFlicClose. Callers (the graphics input) read the
// fields up to and including palette directly and never write them; the fields after palette are the
// reader's own. One thread at a time per record.
struct ZLTFLIC {
  uint32_t file_size;           // the header's file size field, as stored (not trusted by the reader)
  uint32_t stride;              // width rounded up to a multiple of 4: the frame buffer's row pitch
  uint32_t padded_height;       // height rounded up to a multiple of 4
  uint32_t frame_count;         // from the header; the ring frame after the last one is not counted
  int32_t frame_rate;           // always negative: minus the frame period in 10 us units
  uint32_t width;               // 1..8192
  uint32_t height;              // 1..8192
  ZLTFILE* file;                // the flic, opened read only with a 64000-byte buffer
  uint32_t frames_decoded;      // frames decoded since open or the last rewind
  uint32_t frame_data_size;     // data bytes of the last frame read (its header not counted)
  uint32_t first_frame_offset;  // file offset of frame 0
  uint8_t palette[768];         // red, green, blue per entry, 8-bit components; all 0 after open

  // The reader's own state.
  uint64_t file_length;         // real length of the file
  uint8_t* data;                // one frame's data, reused from frame to frame
  uint32_t data_capacity;

  // Read by callers too: nonzero when the last step of ZLTFlicGetNext met a damaged frame (its header
  // could not be read whole or gave a size below 16 before the last frame, or its chunks ran short).
  uint8_t damaged;
};

extern "C" {

// Opens a flic. A name without extension is tried with ".flc", then with ".fli". Null for a missing
// file, a header shorter than 128 bytes, a magic other than 0xAF11 (FLI) or 0xAF12 (FLC), a width or
// height outside 1..8192, an FLC whose depth is not 8, or no memory. The reader stands before frame 0
// with frames_decoded 0.
//
// Frame period: FLC speed in milliseconds (0 or above 30000 gives 200 ms), replaced by the exact-period
// field (offset 26) when that is negative and agrees with the speed to the millisecond; FLI speed in
// 1/70 s, rounded down to 10 us units (0 gives 200 ms). An FLC's first frame is at the offset stored at
// 80, or at 128 when that offset is below 128 or not inside the file; an FLI's at 128.
ZLTFLIC* VEXIL_API ZLTFlicOpen(const char* name);

// Closes the file and frees the record. Null is ignored.
void VEXIL_API ZLTFlicClose(ZLTFLIC* f);

// Decodes the next frame into frame (stride x padded_height bytes, rows top-down, kept by the caller
// between calls: delta frames change only parts of it). Before frame 0 the whole buffer is cleared;
// after the last frame the reader starts over at frame 0 (the ring frame is never read). Results: 0 for
// a null record or buffer; 1 a frame step was made; 2 the step also changed the palette.
//
// Damaged files: a frame whose data is shorter than its header says is decoded as far as the data goes;
// a frame header that cannot be read whole, or that gives a size below 16, ends the pass (the buffer is
// left as it was, the call returns 1 and the next call starts over at frame 0). Both set damaged, and
// so does a frame whose chunks run short. Data that ends early but holds all the frame's pixels (a last
// frame one padding byte short) is not damage. Reads never leave the
// frame's data, writes never leave the width x height rectangle or the palette.
uint8_t VEXIL_API ZLTFlicGetNext(ZLTFLIC* f, uint8_t* frame);

// Brings frame to the state after the given number of frames (clamped to frame_count), replaying from
// frame 0 when that number is not ahead of frames_decoded. 0 for a null record or buffer, or when the
// pass ends before that frame (a damaged file; at most frame_count + 1 steps are taken); 2 when a frame
// decoded on the way changed the palette; else 1. Frame 0 decodes nothing and leaves the buffer as it was.
uint8_t VEXIL_API ZLTFlicGoto(ZLTFLIC* f, uint32_t frame_number, uint8_t* frame);

// The record's 768 palette bytes; null for a null record.
uint8_t* VEXIL_API ZLTFlicGetPalette(ZLTFLIC* f);

// As ZLTFileGetName on the record's file; null when there is no record or file.
const char* VEXIL_API ZLTFlicGetName(ZLTFLIC* f, char* dest);

}  // extern "C"
