// The flic writer (ZLTOFlic family): FLC animations written from full 8-bit frames and palettes, each
// frame with the smallest of its chunk encodings and a palette chunk for the changed entries only, and
// the ring frame back to the first frame at the end. Exported from zltutil.
#pragma once

#include <cstdint>

#include "platform/callconv.h"
#include "util/zltfile.h"

// Most frames one file can hold: the 16-bit frame count of the header.
constexpr uint32_t ZLTOFLIC_MAX_FRAMES = 65535;

// The writer record, from ZLTOFlicCreate, freed by ZLTOFlicClose. Callers may read the fields; only the
// family writes them. One thread at a time per record.
struct ZLTOFLIC {
  ZLTFILE* file;                 // the output, created with a 64000-byte buffer
  uint32_t width;                // pixels per row: even, 2..8192
  uint32_t height;               // rows, 1..8192
  uint32_t error;                // 1 once the output's write-error flag was found set; never cleared
  uint32_t frames_written;       // frames written so far (the ring frame counts once closed)
  uint8_t* previous_image;       // width x height: the last frame written
  uint8_t* first_image;          // width x height: the first frame written
  uint8_t* scratch;              // width x height: where delta and run encodings are built
  uint32_t second_frame_offset;  // file offset just after the first frame
  uint8_t palette[768];          // palette as of the last frame written (red, green, blue per entry)
  uint8_t first_palette[768];    // palette of the first frame; all 0 when it came without one
};

extern "C" {

// Creates the file (name gets ".flc" when it has no extension) and writes its 128-byte header. frame_rate
// is minus the period in 10 us units when negative, else milliseconds per frame. Null for a null name,
// an odd width, a width or height of 0 or above 8192, a file that cannot be created or whose header is
// refused, or no memory.
ZLTOFLIC* VEXIL_API ZLTOFlicCreate(const char* name, uint16_t width, uint16_t height, int32_t frame_rate);

// Appends one frame: image is width x height bytes, rows top-down, no padding; palette is 768 bytes, or
// null for "unchanged". The first frame carries the whole palette (unless it is all 0) and a BYTE_RUN or
// FLI_COPY image; later frames only the changed palette entries, and nothing, a line delta (DELTA_FLI at
// exactly 320 x 200, else DELTA_FLC), BYTE_RUN or FLI_COPY, whichever comes first below width x height
// bytes. Returns 1; 0 for a null record, image or file, once the output has reported a write error (the
// frame was still attempted and error stays set), or when the file already holds ZLTOFLIC_MAX_FRAMES
// frames (the frame is refused and nothing is written; error is not set).
uint8_t VEXIL_API ZLTOFlicPutNext(ZLTOFLIC* o, const uint8_t* image, const uint8_t* palette);

// Appends the ring frame (the step from the last frame back to the first), completes the header (frame
// count, file size, offset of the second frame), flushes and closes the file and frees the record.
// Returns the file size (at most 0xFFFFFFFF); 0 for a null record, or when any write failed, in which
// case the file is incomplete.
uint32_t VEXIL_API ZLTOFlicClose(ZLTOFLIC* o);

}  // extern "C"
