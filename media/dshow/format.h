// The arithmetic and format checks of the DirectShow readers that need no DirectShow: video and sound
// format blocks read from their bytes (every size checked), frames packed as device-independent
// bitmaps (media/vfw/dib.h reads them), frame times, frame counts and rates. Plain functions.
#pragma once

#include <cstddef>
#include <cstdint>

// The uncompressed video subtypes the sink accepts, in the order it offers them.
enum DsVideoSubtype {
  DS_RGB1, DS_RGB4, DS_RGB8, DS_RGB565, DS_RGB555, DS_RGB24, DS_RGB32, DS_ARGB32, DS_SUBTYPE_COUNT
};

// The bits per pixel of a subtype.
int32_t ds_subtype_bits(DsVideoSubtype subtype);

// A video frame layout read from a video-info format block.
struct DsVideoFormat {
  int32_t width = 0;
  int32_t height = 0;          // as the block gives it: negative for rows stored top row first
  int32_t bits = 0;            // 1, 4, 8, 16, 24 or 32
  bool rgb565 = false;         // 16 bits with the 5-6-5 masks
  bool alpha = false;          // ARGB32
  int64_t pitch = 0;           // bytes from one row of a sample to the next (at least one packed row)
  int64_t avg_time_per_frame = 0;  // 100 ns units; 0 when unknown
  uint8_t table[256 * 4] = {};     // colour table: blue, green, red, 0
  int32_t table_entries = 0;       // 2^bits on 8 bits or less, else 0
};

// Largest side accepted (the limit of media/vfw/dib.h).
constexpr int32_t DS_MAX_SIDE = 32768;

// Reads a video-info block (rectangles, bit rates, time per frame, bitmap header, colour table or
// masks). False when the block is shorter than its fixed part, a side is 0 or above DS_MAX_SIDE, the
// bit count does not match the subtype, or the masks are not those of the subtype. The pitch is the
// image size / height, or the packed row (rounded up to 4 bytes) when that is 0 or too small for a
// row. On 8 bits or less the colour table has the entries present in the block (at most 2^bits), the
// rest black; with none at all it is a grey ramp of 2^bits entries.
bool ds_parse_video_format(const uint8_t* block, size_t size, DsVideoSubtype subtype, DsVideoFormat* out);

// Bytes of a frame packed as a bitmap: 40-byte header, colour table (or the three masks), rows padded
// to 4 bytes. 0 when it would not fit in memory.
size_t ds_packed_size(const DsVideoFormat& f);

// Packs a frame: the header, the table or masks and the rows of the sample, each row taken at the
// format's pitch in the sample's own order (the header keeps a negative height for top-down rows). Rows
// the sample is too short for are zero. out holds ds_packed_size(f) bytes.
void ds_pack_frame(const DsVideoFormat& f, const uint8_t* sample, size_t length, uint8_t* out);

// The PCM layout of a sound format block.
struct DsSoundFormat {
  int32_t rate = 0;
  int32_t bits = 0;
  int32_t channels = 0;
  int32_t block = 0;  // channels × bits / 8
};

// Reads a wave-format block: accepted only for PCM (tag 1) of 8 or 16 bits and 1 or 2 channels at a
// nonzero rate, with at least the 16 bytes of the basic record.
bool ds_parse_sound_format(const uint8_t* block, size_t size, DsSoundFormat* out);

// Frame rate from the average time per frame (100 ns units): 10,000,000 / t in lowest terms, or
// 30000/1001 when t is not positive.
void ds_rate_from_frame_time(int64_t t, uint32_t* numerator, uint32_t* denominator);

// Frame count from a duration (100 ns units) at a rate: duration × num / (den × 10^7) to the nearest
// frame, at least 1.
uint32_t ds_frames_from_duration(int64_t duration, uint32_t numerator, uint32_t denominator);

// The time of frame n (100 ns units): the later of n frame periods at the rate and n shares of the
// duration over the frame count (each in 10 ns units), rounded to 100 ns.
int64_t ds_frame_time(uint32_t n, uint32_t numerator, uint32_t denominator, int64_t duration, uint32_t frames);

// Whether a file's first bytes (n of them, up to 8 read) mark it as a still picture of a kind the
// still readers take: PNG, JPEG, GIF or TIFF. The DirectShow readers leave those files alone; a system
// whose DirectShow hands them to a general decoder may never come back from a damaged one.
bool ds_is_still_picture(const uint8_t* head, size_t n);

// Bytes of sound in a duration (100 ns units): rate × channels × bits × duration / 8 / 10^7, to the
// nearest whole block.
uint64_t ds_sound_bytes(const DsSoundFormat& f, int64_t duration);
