// The frames of an AVI video stream as packed bitmaps (40-byte header, colour table or masks, rows
// bottom-up padded to 4 bytes, or top-down for a negative height): uncompressed 1, 4, 8, 16 (5-5-5),
// 24 and 32 bits, 16-bit 5-6-5 masks, and RLE8/RLE4 (delivered as 8 bits). Run-length frames that are
// not key frames build on the one before, so a frame reached out of order is decoded forward from the
// last key frame before it. Empty chunks (dropped frames) repeat the picture before them; palette
// change chunks apply from the frame they precede. One thread per handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/avi/avi_read.h"

struct AviVideo;

// Largest picture accepted, in bytes of decoded rows.
constexpr uint64_t AVI_MAX_PICTURE = uint64_t{1} << 28;

// Sets up decoding of stream (a 'vids' stream of file, which must outlive the handle). Null for a
// format this decoder does not read, a side of 0 or too large a picture, or no frames.
AviVideo* avi_video_open(AviFile* file, uint32_t stream);
void avi_video_close(AviVideo* video);

// Frames: the stream length, limited to the chunks the file holds (the chunk count when the length
// is 0).
uint32_t avi_video_frames(const AviVideo* video);
// Bytes stored for frame i (0 for a dropped frame or i out of range).
uint32_t avi_video_chunk_size(const AviVideo* video, uint32_t i);

// Frame i as a packed bitmap of *size bytes, valid until the next call on the handle. Null when i is
// out of range or the frame's data cannot be read (a chunk outside the file, an uncompressed chunk
// shorter than its picture).
const uint8_t* avi_video_frame(AviVideo* video, uint32_t i, size_t* size);
