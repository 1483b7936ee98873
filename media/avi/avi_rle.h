// Run-length coded bitmap frames (BI_RLE8 and BI_RLE4) decoded over an 8-bit picture. Plain functions;
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes one frame of data (size bytes) with bits 8 (RLE8) or 4 (RLE4) into rows: width × height 8-bit
// pixels, row 0 at the bottom, rows pitch bytes apart. Pixels the frame does not name (deltas, lines
// ended early) keep what rows holds, so a frame that is not a key frame builds on the one before.
// Pixels beyond the picture are dropped; decoding ends at the end-of-bitmap code, past the top row or
// at the last byte of data.
void avi_rle_decode(const uint8_t* data, size_t size, int bits, uint8_t* rows, size_t pitch, int32_t width,
                    int32_t height);
