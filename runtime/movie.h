// The runtime's internal records: VexilMovie, one per open movie, and VexilTrack, one per sound track.
#pragma once

#include <cstdint>

#include "platform/byteorder.h"
#include "platform/platform.h"
#include "runtime/vexil.h"

// Bytes of the file header.
constexpr uint32_t VEXIL_HEADER_SIZE = 104;
// Header flag bits.
constexpr uint32_t VEXIL_HEADER_RING_FRAME = 1;
constexpr uint32_t VEXIL_HEADER_INTERLACED = 2;
constexpr uint32_t VEXIL_HEADER_DOUBLED = 4;
// The open flags a movie keeps in runtime_flags (track and scaling bits cleared).
constexpr uint32_t VEXIL_KEPT_FLAGS = 0xFFC01FFF;

// One opened sound track. The runtime fields come first; the rest belongs to the sound output driver.
struct VexilTrack {
  uint8_t* ring_base;
  uint8_t* ring_end;
  uint8_t* play_pos;   // moved by the driver; reset by the runtime on pause, resume and rewind
  uint8_t* write_pos;  // where the next decoded byte goes
  uint32_t queued;     // written and not yet taken by the driver (the driver lowers it)
  uint32_t bytes_per_second;
  uint32_t pcm_size;        // ring size in bytes
  uint32_t frame_bytes_fx;  // sound bytes per frame x 1024
  uint32_t expect_fx;
  uint32_t expect_base;  // the next frame is due at expect_base + expect_fx / 1024 bytes
  uint32_t late_fx;      // expect_fx plus half a second
  uint32_t written_total;
  uint32_t overflows;
  uint32_t pads;
  uint32_t start_amount;
  uintptr_t driver_word;  // owned by the sound output driver
  void* transform;        // transform decoder of a transform-coded track, else null
  uintptr_t driver_words[2];
  uint32_t play_rate;  // sample rate handed to the driver
  uint32_t no_data;    // the master track had no chunk in the current frame
  uint32_t is_16bit;
  uint32_t is_stereo;
  uint32_t restart;
  uint32_t restart_seen;
  // Scratch space of the sound output driver.
  uintptr_t driver_scratch[32];
};

// A rectangle in output-buffer pixels.
struct VexilRect {
  int32_t x, y, w, h;
};

// One open movie. The header words come first, as read from the file (height doubled for interlaced or
// doubled display, frame_period overridden, flags bits 1-2 as forced by the open flags).
struct VexilMovie {
  // The file header.
  uint8_t magic[4];
  uint32_t width;
  uint32_t height;
  uint32_t frame_count;  // not counting the ring frame
  int32_t frame_period;  // > 0 ms; < 0 negated 10-microsecond units; 0 no timing
  uint32_t flags;
  uint32_t track_extra[7];
  uint32_t tree_data_size;
  uint32_t tree_size[4];
  uint32_t track_format[7];
  uint32_t reserved;

  uint32_t palette_changed;  // the prepared frame carried a palette chunk not yet applied
  uint8_t palette[768 + 4];  // 256 x (red, green, blue), then 4 reserved bytes
  uint32_t current_frame;    // 0-based index into the frame tables
  uint32_t frame_bytes;      // masked byte length of the current frame
  uint32_t video_offset;     // video data offset from the start of the current frame
  int32_t changed_x, changed_y, changed_w, changed_h;  // last VexilNextChangedRect result
  uint32_t runtime_flags;
  int32_t output_left, output_top;
  uint32_t largest_frame;
  uint32_t peak_second_bytes;
  uint32_t peak_second_frame;  // 1-based
  uint32_t read_failed;
  PlatFile file;     // PLAT_INVALID_FILE once all data is in memory
  uint32_t io_size;  // all frame data when preloaded, else the largest frame
  uint8_t* trees;    // the tree block (runtime/trees.h)

  // Output binding.
  void* output;
  uint32_t output_size;
  uint32_t remap_pending;
  uint16_t* colour_table;  // 16-bit colour table inside the binding

  uint64_t data_start;  // file offset of the first frame's data
  uint8_t* io_buffer;
  uint8_t* frame_data;  // start of the current frame's data inside io_buffer
  int32_t palette_frame;
  uint32_t* frame_sizes;  // raw size words (mask with ~3)
  uint8_t* frame_types;   // start of the one table allocation

  // Pointers into the current frame; null for absent chunks.
  uint8_t* frame_start;
  uint8_t* sound_chunk[7];
  uint8_t* video_data;

  // Changed-rectangle iterator.
  uint32_t rect_state;
  VexilRect strip;

  // Timing.
  uint32_t frame_due;
  int64_t next_due;  // 10-microsecond units; -1 before the first frame
  uint32_t period_units;

  VexilTrack* track[7];
  void* sound_decoders[7];
  int32_t master_track;  // -1 when none
  uint32_t sound_waiting;
  uint32_t sound_paused;
  uint32_t pause_frame;

  // Read-ahead ring.
  uint8_t* ahead_base;   // R + 4096 bytes
  uint8_t* ahead_limit;  // end of valid data before the wrap
  uint8_t* ahead_read;
  uint8_t* ahead_write;
  uint32_t ahead_fill;
  uint32_t ahead_size;  // R
  uint32_t ahead_peak;
  uint64_t stream_pos;  // file offset of the next byte delivered to the decoder

  // Statistics (milliseconds unless stated).
  uint32_t open_start;
  uint32_t open_time;
  uint32_t play_start;
  uint32_t playing;  // a frame has been decoded
  uint32_t frame_timing;  // the decoded frame's timing is not closed yet
  uint32_t frame_start_time;
  uint32_t sound_end_time;
  uint32_t first_rect_time;
  uint32_t rect_seen;
  uint32_t frames_decoded;
  uint32_t frames_skipped;
  uint32_t sound_restarts;
  uint32_t blit_time;
  uint32_t video_time;
  uint32_t sound_time;
  uint64_t read_bytes;  // foreground
  uint32_t read_time;   // foreground
  uint32_t open_read_time;
  uint64_t readahead_bytes;
  uint32_t readahead_time;
  uint32_t slowest_time, second_time;
  uint32_t slowest_frame, second_frame;
  uint32_t average_frame;

  uint32_t memory_used;
  uint32_t memory_peak;
  uint32_t read_speed;  // simulated bytes per second, 0 when off

  // Changed-rectangle list.
  uint32_t rect_count;
  VexilRect rects[4];

  // Palette matching.
  uint32_t match_active;
  uint32_t used_colours_known;
  uint8_t used_colours[256];

  // Private to the runtime.
  uint64_t data_bytes;  // sum of the masked frame sizes
  uint32_t intact_frames;  // table entries wholly present in the file (VexilIntactFrames)
  uint32_t frame_damage;   // VEXIL_DAMAGE_* bits of the current frame (VexilFrameDamage)
  uint32_t owns_file;   // the runtime opened file and closes it
  uint32_t owns_io;     // io_buffer is a heap block (not the caller's image)
};

// The masked size of frame i.
inline uint32_t movie_frame_size(const VexilMovie* m, uint32_t i) { return m->frame_sizes[i] & ~3u; }
// Number of entries in the frame tables (frame_count, plus the ring frame).
inline uint32_t movie_table_entries(const VexilMovie* m) {
  return m->frame_count + ((m->flags & VEXIL_HEADER_RING_FRAME) ? 1 : 0);
}

// Sound tracks open over all movies of the process.
extern uint32_t vexil_open_tracks;

// Releases everything a movie holds (tracks, file, buffers, tables, trees) and leaves the record
// itself in place; used by VexilClose and by a failing VexilOpen.
void movie_release(VexilMovie* m);
// Clears a released record into the closed state: all zero, no file, and for caller storage (caller
// true) still marked VEXIL_CALLER_RECORD, so that VexilClose on it releases nothing and never frees it.
void movie_clear(VexilMovie* m, bool caller);
