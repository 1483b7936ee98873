// The Vexilor runtime's public interface: opening, stepping, decoding and closing movies.
#pragma once

#include <cstdint>

// Open flags.
constexpr uint32_t VEXIL_FROM_MEMORY = 0x10;
constexpr uint32_t VEXIL_OVERRIDE_RATE = 0x80;
constexpr uint32_t VEXIL_FILL_BUFFER = 0x100;
constexpr uint32_t VEXIL_PRELOAD = 0x200;
constexpr uint32_t VEXIL_NO_SKIP = 0x400;
constexpr uint32_t VEXIL_SIMULATE_SPEED = 0x800;
constexpr uint32_t VEXIL_FROM_HANDLE = 0x1000;
constexpr uint32_t VEXIL_TRACK0 = 0x2000;  // VEXIL_TRACK0 << k opens sound track k, k = 0..6
constexpr uint32_t VEXIL_ALL_TRACKS = 0xFE000;
constexpr uint32_t VEXIL_Y_INTERLACE = 0x100000;
constexpr uint32_t VEXIL_Y_DOUBLE = 0x200000;
constexpr uint32_t VEXIL_Y_NONE = 0x300000;
constexpr uint32_t VEXIL_CALLER_RECORD = 0x2000000;

struct VexilMovie;

// Opens a movie. source is a file name; with VEXIL_FROM_HANDLE an open file (a PlatFile value) positioned
// at the start of the movie, never closed by the runtime; with VEXIL_FROM_MEMORY the whole file image,
// which must stay valid until VexilClose. extra_buffer is the read-ahead size in bytes, 0xFFFFFFFF for
// the default. Returns null on any failure.
//
// With VEXIL_CALLER_RECORD, source is caller storage of at least VexilRecordSize() bytes, aligned like a
// pointer, holding the file name (or with VEXIL_FROM_HANDLE the PlatFile at its start); the source is
// consumed before the storage is cleared and becomes the record, which the runtime never frees. Not
// combinable with VEXIL_FROM_MEMORY. A damaged header or frame index fails the open; the file is then
// closed unless it came from a handle.
VexilMovie* VexilOpen(const void* source, uint32_t flags, uint32_t extra_buffer);
// Opens a movie from the file image data[0..size), checking every header field, table and size against
// size (VexilOpen with VEXIL_FROM_MEMORY trusts the image). VEXIL_FROM_MEMORY is implied; the image must
// stay valid until VexilClose. VEXIL_FROM_HANDLE and VEXIL_CALLER_RECORD are refused.
VexilMovie* VexilOpenMemory(const void* data, uint32_t size, uint32_t flags, uint32_t extra_buffer);
// Bytes of caller storage VEXIL_CALLER_RECORD needs.
uint32_t VexilRecordSize();
// Releases everything the open made; closes the file unless it came from a handle or memory; never
// frees caller storage (it is cleared). A null movie is ignored.
void VexilClose(VexilMovie* movie);

// Process-wide frame-rate override, used by opens with VEXIL_OVERRIDE_RATE: a positive rate in frames
// per second is kept as the period -(100000 / rate); any other value is kept as a period as it is
// (0: no timing; negative: 10-microsecond units).
void VexilSetFrameRate(int32_t rate);
// Process-wide simulated read speed in bytes per second, used by opens with VEXIL_SIMULATE_SPEED.
void VexilSetReadSpeed(uint32_t bytes_per_second);

// ---- Frame stepping and statistics ----
//
// A caller's loop per frame: VexilDecodeFrame; show the frame (the changed rectangles, and the palette
// when palette_changed is set); VexilAdvanceFrame; call VexilShouldWait until it returns 0. All run on
// the caller's thread and accept a null movie (doing nothing, returning 0). After a read failure
// (read_failed, sticky) decoding and waiting return 0 at once and advancing only counts frames.

// Decodes the current frame: places its sound, then decodes its video into the bound output (nothing
// when no output is bound; the previous picture is kept when the video is late and skipping is allowed).
// Returns nonzero when the video is late against the sound, whether or not its decoding was skipped.
uint32_t VexilDecodeFrame(VexilMovie* movie);
// Moves to the next frame, reading and preparing it; after the last frame the movie loops (through the
// ring frame when it has one) and never ends by itself.
void VexilAdvanceFrame(VexilMovie* movie);
// Goes back to frame 0 and prepares it, as after the open (the palette is cleared to black first and
// sound tracks are rewound). Nothing happens after a read failure or when frame 0 is current; a null
// movie is ignored. For readers that deliver a movie's frames more than once.
void VexilRewind(VexilMovie* movie);
// Nonzero while the current frame is not yet due; reads one 4096-byte block ahead per call meanwhile.
// With no frame period and no sound only the very first call returns nonzero.
uint32_t VexilShouldWait(VexilMovie* movie);

// Playback statistics; times in milliseconds.
struct VexilStatistics {
  uint32_t total_time;      // clock now minus the start of the first VexilDecodeFrame
  uint32_t period_units;    // frame period in 10-microsecond units
  uint32_t open_time;       // duration of VexilOpen
  uint32_t frames_decoded;  // VexilDecodeFrame calls that got past the checks
  uint32_t frames_skipped;  // frames whose video decoding was skipped because video was late
  uint32_t sound_restarts;  // silences inserted into the master track after the driver ran dry
  uint32_t blit_time;       // from a frame's first changed rectangle to its VexilAdvanceFrame
  uint32_t read_time;       // foreground read time since the open ended
  uint32_t video_time;      // from the end of sound placement to the first changed rectangle
  uint32_t sound_time;      // placing sound chunks
  uint32_t readahead_time;  // read-ahead after the open
  uint32_t device_speed;    // bytes per second over all reads; 0 when no time was spent
  uint32_t slowest_time, second_time;    // the two longest frame times; 1000 when none was measured
  uint32_t slowest_frame, second_frame;  // their 1-based frame numbers (0: none)
  uint32_t average_frame;   // average frame size in bytes
  uint32_t memory_peak;     // highest memory use of the movie in bytes
  uint32_t ring_size;       // read-ahead ring size, 0 when preloaded
  uint32_t ring_peak;       // highest read-ahead fill reached
};

// Closes the current frame's timing and fills *stats. A null stats is ignored.
void VexilGetStatistics(VexilMovie* movie, VexilStatistics* stats);

// Output binding and changed rectangles.
//
// VexilSetOutputBuffer mode bits.
constexpr uint32_t VEXIL_OUTPUT_BOTTOM_UP = 1;           // the buffer's bottom row comes first in memory
constexpr uint32_t VEXIL_OUTPUT_8BIT = 0;                // palette indices, one byte per pixel
constexpr uint32_t VEXIL_OUTPUT_555 = 0x80000000u;       // 16-bit colours, 5-5-5, red in bits 10-14
constexpr uint32_t VEXIL_OUTPUT_565 = 0xC0000000u;       // 16-bit colours, 5-6-5, red in bits 11-15
constexpr uint32_t VEXIL_OUTPUT_FORMAT_MASK = 0xC0000000u;
// VexilNextChangedRect modes.
constexpr int32_t VEXIL_RECTS_MERGED = 0;  // rectangles merged while the area stays within 5/4 of the changes
constexpr int32_t VEXIL_RECTS_BOUNDS = 1;  // one rectangle bounding every change
constexpr int32_t VEXIL_RECTS_NONE = 2;    // compute no new rectangles

// Binds the caller's buffer that decoded frames are written into (it keeps the previous picture:
// unchanged blocks are not written). The frame's top-left pixel goes to column left, row top; pitch is
// the byte distance between buffer rows (positive); buffer_height the buffer's row count. The frame
// must fit: left, top >= 0, (left + width) x bytes per pixel <= pitch and top + display height <=
// buffer_height (the display height counts interlaced and doubled rows), else the call is refused.
// mode: VEXIL_OUTPUT_BOTTOM_UP, plus one of VEXIL_OUTPUT_8BIT, _555, _565. A null buffer releases the
// binding. The buffer must stay valid until it is released, replaced or the movie closed. Returns 1
// when bound (or released), 0 when refused; a refused call also releases any earlier binding, so no
// later decode writes anywhere.
int32_t VexilSetOutputBuffer(VexilMovie* movie, int32_t left, int32_t top, int32_t pitch,
                             int32_t buffer_height, void* buffer, uint32_t mode);
// Hands out the next changed area of the last decoded frame in buffer pixels (changed_x, changed_y,
// changed_w, changed_h of the movie) and returns 1, or returns 0 when none is left. mode is one of
// VEXIL_RECTS_*; while the change map is still being scanned, VEXIL_RECTS_NONE returns 0. A frame that
// changed nothing but carried a new palette yields one empty rectangle (all four values 0).
int32_t VexilNextChangedRect(VexilMovie* movie, int32_t mode);

// ---- Palette matching ----
//
// Layout bits of a caller palette for VexilMatchPalette.
constexpr uint32_t VEXIL_MATCH_WORDS = 1;  // every component is a 16-bit word of which the low byte counts
constexpr uint32_t VEXIL_MATCH_BGR = 2;    // blue, green, red instead of red, green, blue
constexpr uint32_t VEXIL_MATCH_4BYTE = 4;  // entries of 4 components instead of 3
constexpr uint32_t VEXIL_MATCH_SKIP1 = 8;  // with VEXIL_MATCH_4BYTE: the components start at the second

// From now on the decoder writes, for every movie palette index i, the index of the caller palette
// entry nearest to the movie's current colour i (an entry equal at 6-bit precision at the same index
// wins at once) instead of i. colours holds count entries laid out as layout says (only the first 256
// are used); it is read during the call only. Movie index reserved_index keeps its own index and no
// other index is mapped to it (above 255: nothing reserved). The movie's palette field is not altered;
// matching again (for instance against the movie's own palette) replaces the earlier map, so the
// identity map restores the movie's own indices. A null movie is ignored; no caller entries (count 0
// or colours null) give the identity map. Call between frames, on the caller's thread.
void VexilMatchPalette(VexilMovie* movie, const void* colours, uint32_t count, uint32_t layout,
                       uint32_t reserved_index);

// ---- Sound tracks ----

// Bits of a track descriptor (the header's track_format entries); bits 0-23 are the sample rate.
constexpr uint32_t VEXIL_TRACK_RATE_MASK = 0xFFFFFF;
constexpr uint32_t VEXIL_TRACK_TRANSFORM_COSINE = 1u << 26;   // per-channel cosine transform (marks presence too)
constexpr uint32_t VEXIL_TRACK_TRANSFORM_FOURIER = 1u << 27;  // one interleaved Fourier transform
constexpr uint32_t VEXIL_TRACK_STEREO = 1u << 28;
constexpr uint32_t VEXIL_TRACK_SIXTEEN = 1u << 29;            // 16-bit signed samples, else 8-bit unsigned
constexpr uint32_t VEXIL_TRACK_PRESENT = 1u << 30;
constexpr uint32_t VEXIL_TRACK_COMPRESSED = 1u << 31;         // chunks state their decoded size
//
// Tracks are opened by VexilOpen with VEXIL_TRACK0 << k and played through the process's sound driver
// (runtime/sound_driver.h); the lowest opened track is the master track whose played position times
// the frames. All calls run on the caller's thread.

// Pauses (running 0) or resumes (running nonzero) the sound of every open track. A pause gives the
// device up and drops the sound still queued; a resume takes the device again with a cushion of
// start-up sound (silence, unless running is positive and the movie is still on the frame of the
// pause, when the queued sound is played again). Pausing while paused or resuming while running
// changes nothing. Returns 1, or 0 when the driver refused to resume (the sound stays paused and the
// call may be retried). A movie without tracks returns 1.
int32_t VexilSetSoundRunning(VexilMovie* movie, int32_t running);

// Decodes the current frame's chunk of one track into destination instead of a ring, for readers of
// a movie's sound that do not play it; needs no open track. track_bit is VEXIL_TRACK0 << k (the lowest
// of the seven track bits set selects the track). Returns the PCM bytes written: the raw chunk's bytes,
// or the stated size of a compressed chunk (0 and 0xFFFFFFFF stated sizes write nothing and are
// returned as they are; a transform-coded chunk returns the bytes its whole blocks made). Returns 0
// for a null movie, after a read failure, or when the frame has no chunk of that track. The chunk is
// trusted: destination must hold the stated size plus one transform block; see
// VexilDecodeSoundChunkInto for untrusted files.
uint32_t VexilDecodeSoundChunk(VexilMovie* movie, uint32_t track_bit, void* destination);
// As VexilDecodeSoundChunk, writing into destination[0..capacity) only: a chunk that could need more
// (for transform-coded tracks its stated size plus one block) writes nothing and returns 0.
uint32_t VexilDecodeSoundChunkInto(VexilMovie* movie, uint32_t track_bit, void* destination, uint32_t capacity);
// The capacity VexilDecodeSoundChunkInto needs for the current frame's chunk of that track: the raw
// chunk's bytes, a compressed chunk's stated size (plus one block for transform-coded tracks, whose
// decoder this creates), 0 when the frame has no such chunk or it decodes to nothing. May be
// UINT32_MAX for a damaged chunk; callers cap what they allocate.
uint32_t VexilSoundChunkCapacity(VexilMovie* movie, uint32_t track_bit);
