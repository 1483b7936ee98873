// The DirectShow readers: frames of the first video stream and bytes of the first sound stream of any
// file DirectShow can play, pulled on the caller's thread through our sink filter. Systems without
// DirectShow open nothing. One reader is used by one thread at a time; each call initialises COM on its
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct DsVideoState;
struct DsSoundState;

// The video reader (opened by the graphics input). Fields are valid after open; the frame fields after
// each ds_video_next.
struct DsVideoReader {
  uint32_t next_frame;        // index of the frame ds_video_next delivers
  int32_t width, height;      // height positive
  int32_t pitch;              // bytes per row of the packed frame (rows bottom-up unless top_down)
  int32_t bits;               // 1, 4, 8, 16, 24 or 32
  uint32_t frame_count;
  uint32_t rate_numerator, rate_denominator;
  uint32_t frame_bytes;       // file size / frame count
  uint64_t file_size;
  int32_t has_sound, has_alpha;
  const uint8_t* palette;     // 256 × blue, green, red, 0
  const uint8_t* pixels;      // the current frame's rows
  // The current frame as a packed bitmap (media/vfw/dib.h reads it): header, table or masks, rows.
  const uint8_t* packed;
  size_t packed_size;
  DsVideoState* state;
};

// Opens the first video stream of a file; null when DirectShow cannot render it as uncompressed RGB.
DsVideoReader* ds_video_open(const char* name);
// Makes frame index the next one delivered.
void ds_video_set_frame(DsVideoReader* r, uint32_t index);
// Delivers frame next_frame (seeking back when it lies before the last one asked for) and advances the
// index. Returns whether a new sample was taken; false with no frame at all when the graph failed.
bool ds_video_next(DsVideoReader* r);
void ds_video_close(DsVideoReader* r);

// The sound reader (opened by the sound input).
struct DsSoundReader {
  int32_t rate, bits, channels;
  uint64_t total_bytes;
  // State: the current sample's unread bytes, the bytes left in the stream, the end flag.
  const uint8_t* data;
  uint32_t data_left;
  uint64_t bytes_left;
  int32_t at_end;
  DsSoundState* state;
};

// Opens the first sound stream of a file as PCM (8 or 16 bits, 1 or 2 channels); null when it cannot.
DsSoundReader* ds_sound_open(const char* name);
// Copies the next bytes (the request cut to the bytes left); once the stream ends the rest of the
// request is silence (0x80 for 8-bit sound, 0 for 16-bit) and counted.
uint32_t ds_sound_read(DsSoundReader* r, void* buffer, uint32_t bytes);
// Back to the start with the full byte count.
void ds_sound_reset(DsSoundReader* r);
void ds_sound_close(DsSoundReader* r);
