// The second video format's decoder as the media inputs call it: open by name or from a file handle,
// describe, decode, copy into 32-bit pixels, advance, go back to the first frame, read a sound track,
// close; and the process-wide platform-feature mask.
//
// Every call goes through a backend table. The built-in backend declines every open (this library
// carries no decoder of the format yet); a test installs a fake with ZarnSetBackend. A movie keeps the
// backend that opened it, so swapping the backend never disturbs open movies. One thread at a time per
// movie; opening touches no shared state but the backend pointer.
#pragma once

#include <cstdint>

#include "platform/callconv.h"
#include "platform/platform.h"

struct ZarnMovie;

// Most sound tracks a movie describes.
constexpr uint32_t ZARN_MAX_TRACKS = 8;

// What an open movie tells of itself.
struct ZarnInfo {
  int32_t width = 0, height = 0;       // pixels, each at least 1
  uint32_t rate_num = 0, rate_den = 0;  // frames per second as a fraction
  uint32_t frame_count = 0;             // at least 1
  uint32_t track_count = 0;             // sound tracks, at most ZARN_MAX_TRACKS
  uint32_t track_ids[ZARN_MAX_TRACKS] = {};
  int32_t has_alpha = 0;                // frames carry alpha in their top byte
};

// A sound track's PCM format.
struct ZarnSoundInfo {
  uint32_t rate = 0;        // samples per second
  uint32_t bits = 0;        // 8 or 16
  uint32_t channels = 0;    // 1 or 2
  uint32_t chunk_size = 0;  // largest number of bytes one frame's sound may bring
};

// The backend. Each operation receives the backend's own movie pointer (from open).
struct ZarnBackend {
  void* (*open_name)(const char* name);
  // file is positioned at the start of the movie and stays the caller's (never closed by the backend).
  void* (*open_handle)(PlatFile file);
  void (*info)(void* movie, ZarnInfo* info);
  // Decodes the current frame; false when it cannot.
  bool (*decode)(void* movie);
  // Copies the decoded frame as 32-bit pixels (0xAARRGGBB) into rows pitch bytes apart, top row first,
  // at most height rows and width × 4 bytes per row; full asks for the whole picture rather than what
  // changed since the last copy (after a seek).
  bool (*copy)(void* movie, uint8_t* dest, int32_t pitch, int32_t height, bool full);
  void (*advance)(void* movie);
  void (*first_frame)(void* movie);
  // Selects sound track index (0-based) and describes it; false when there is no such track.
  bool (*sound_open)(void* movie, uint32_t track, ZarnSoundInfo* info);
  // The current frame's sound of the selected track into dest (capacity bytes); returns bytes written.
  uint32_t (*sound_decode)(void* movie, void* dest, uint32_t capacity);
  void (*close)(void* movie);
};

// Installs a backend for later opens; null restores the built-in one, which declines every open.
void ZarnSetBackend(const ZarnBackend* backend);

// Null when the file is not a movie of the format (always, with the built-in backend).
ZarnMovie* ZarnOpen(const char* name);
ZarnMovie* ZarnOpenFromHandle(PlatFile file);
void ZarnGetInfo(ZarnMovie* movie, ZarnInfo* info);
bool ZarnDecodeFrame(ZarnMovie* movie);
bool ZarnCopyFrame(ZarnMovie* movie, uint8_t* dest, int32_t pitch, int32_t height, bool full);
void ZarnAdvance(ZarnMovie* movie);
void ZarnGotoFirstFrame(ZarnMovie* movie);
bool ZarnSoundOpen(ZarnMovie* movie, uint32_t track, ZarnSoundInfo* info);
uint32_t ZarnSoundDecode(ZarnMovie* movie, void* dest, uint32_t capacity);
// Null is ignored.
void ZarnClose(ZarnMovie* movie);

extern "C" {

// Platform-feature bits (filled from the processor on first use).
enum : uint32_t {
  ZARN_FEATURE_MMX = 1,
  ZARN_FEATURE_SSE = 2,
  ZARN_FEATURE_SSE2 = 4,
};

// Sets the bits of set, then clears the bits of clear, in the process-wide mask, and returns the new
// mask (ZarnControlPlatformFeatures(0, 0) reads it). Any thread; the update is atomic.
uint32_t VEXIL_API ZarnControlPlatformFeatures(uint32_t set, uint32_t clear);

}  // extern "C"
