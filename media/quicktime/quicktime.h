// QuickTime input: frames of a movie's first visual track as 32-bit pixels (QTFILE) and its sound as
// PCM (QTSFILE), through the platform table of qt_platform.h. Exported from zltutil. QuickTime is used
// from the thread that calls these functions; a handle is used by one thread at a time.
#pragma once

#include <cstdint>

#include "media/message.h"
#include "media/quicktime/qt_platform.h"
#include "platform/callconv.h"

// A movie's pictures. The fields up to pixels are read by the graphics input.
struct QTFILE {
  int32_t width, height;   // from the movie box
  int32_t pitch;           // bytes from one row to the next
  int32_t bits;            // always 32: blue, green, red, alpha bytes
  uint32_t frame_count;    // at least 1
  uint32_t rate_numerator, rate_denominator;  // time scale × frames over the duration
  uint32_t frame_bytes;    // the media sample size at the current time
  int32_t has_sound, has_alpha;
  uint8_t* pixels;         // top row of the current frame
  // Reader state.
  QTPlatMovie movie;
  QTPlatTrack track;
  QTPlatWorld world;
  QTPlatPort saved_port;
  int32_t duration;        // movie time
  int32_t current_time;    // movie time of the frame shown last
  uint32_t next_frame;
  uint8_t* buffer;         // height × width × 4 bytes (utilmalloc)
};

// A movie's sound.
struct QTSFILE {
  int32_t rate, bits, channels;
  uint64_t total_bytes;
  // Video timing: video sample count × time scale over the duration (0/0 without video media).
  uint32_t video_numerator, video_denominator;
  int32_t block;           // bits × channels / 8
  // Reader state.
  QTPlatMovie movie;
  int32_t current_time;    // movie time converted up to
  QTPlatTrack track;
  QTPlatExporter exporter;
  QTPlatHandle piece;      // the conversion handle (two seconds of sound)
  const uint8_t* pending;  // converted bytes not yet delivered
  uint32_t pending_bytes;
  int32_t time_scale;
  int32_t duration;
  int32_t time_left;       // movie time still to convert
};

extern "C" {

// Opens a movie's first visual track. The fallback rate (default 15/1 when either is 0) is used only
// when the frame count must be derived from the duration. Null when QuickTime is not available or the
// movie has no visual track; a file name QuickTime refuses is reported (kind 4) through callback.
QTFILE* VEXIL_API QTFileOpen(const char* name, int32_t fallback_numerator, int32_t fallback_denominator,
                             ZLTMessageFn callback);
// Makes frame the next one QTFileGet renders and forgets the current time (the next get decodes from
// the start). Returns the handle.
QTFILE* VEXIL_API QTFileGoto(QTFILE* q, int32_t frame);
// Renders the next frame into pixels, decoding every sample up to its time in order; at the end of the
// track the last frame stays. Returns 0.
int32_t VEXIL_API QTFileGet(QTFILE* q);
void VEXIL_API QTFileClose(QTFILE* q);

// Opens a movie's sound track number track (0 and 1: the first), 8 or 16 bits, 1 or 2 channels. Null
// (with a warning through callback where QuickTime says why) when it cannot be exported as PCM.
QTSFILE* VEXIL_API QTSFileOpen(const char* name, int32_t track, ZLTMessageFn callback);
// Moves to a time in milliseconds, dropping what was converted and not delivered.
void VEXIL_API QTSFileGoto(QTSFILE* q, int32_t milliseconds);
// Copies up to bytes bytes of PCM (16-bit little-endian signed or 8-bit unsigned) and returns the count;
// once nothing more converts, min(16, bytes) bytes of silence.
uint32_t VEXIL_API QTSFileGet(QTSFILE* q, void* buffer, uint32_t bytes);
void VEXIL_API QTSFileClose(QTSFILE* q);

// Ends the use of QuickTime when it is ready (idle window, movie toolbox, the platform) and returns the
// platform's result, else 0; either way the next open starts it again.
int32_t VEXIL_API ZLTQTShutdown();

}  // extern "C"

// ---- Inside the QuickTime input ----

// QuickTime availability: 0 not tried, 1 ready, 2 failed (not tried again until ZLTQTShutdown).
int32_t qt_availability();
// Makes QuickTime ready (platform, movie toolbox, the idle window); false when it is not available.
bool qt_ready();
