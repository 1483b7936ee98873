// Inside the graphics input: the detection rows' open functions, the readers behind them and the small
// helpers they share. Each row's open function either accepts the file (filling the handle's
// description: type and display name, source size, detected_bits, file rate, total_frames, has_sound,
// has_alpha, and the reader ops and state) and returns true, or leaves the handle as it found it and
// returns false.
#pragma once

#include <cstdint>
#include <cstring>

#include "media/input/geometry.h"
#include "media/input/gfile.h"
#include "util/utilmalloc.h"

// The reader state of any type starts with this, so that the generic code can free it.
struct GFileReaderState {
  int32_t type;
};

// Makes a zeroed reader state (T derives from GFileReaderState) from utilmalloc; null when memory runs
// short. The reader's close frees it with utilfree.
template <class T>
T* gfile_new_state(int32_t type) {
  T* s = static_cast<T*>(utilmalloc(sizeof(T)));
  if (s) {
    std::memset(static_cast<void*>(s), 0, sizeof(T));
    s->type = type;
  }
  return s;
}

// What a reader's open found out about its source.
struct GFileSource {
  int32_t type;
  const char* display_name;
  int32_t width, height;  // the source's pictures
  int32_t bits;           // 8, 16, 24 or 32
  GFileRate rate;         // the file's own frame rate
  uint32_t frames;        // source frames
};

// Fills the handle's description of its source from source and installs the reader (ops and state).
void gfile_accept(GFILE* g, const GFileSource& source, const GFileReaderOps* ops, GFileReaderState* state);

// ---- Detection rows (media/input/detect.cpp has the table) ----
bool gfile_open_wav_check(const char* name);  // row 1: "RIFF", 4 bytes, "WAVE"
bool gfile_open_flic(GFILE* g, const char* name);
bool gfile_open_vexilor(GFILE* g, const char* name);
bool gfile_open_zarn(GFILE* g, const char* name);
bool gfile_open_program(GFILE* g, const char* name);
bool gfile_open_rla(GFILE* g, const char* name);
bool gfile_open_still(GFILE* g, const char* name, int32_t type);
bool gfile_open_avi(GFILE* g, const char* name);
bool gfile_open_directshow(GFILE* g, const char* name);  // media/dshow/dshow_gfile.cpp
bool gfile_open_quicktime(GFILE* g, const char* name);   // media/quicktime/qt_gfile.cpp
bool gfile_open_sound(GFILE* g, const char* name);
// For the sound-only row: describes a sound of total_bytes at bytes_per_second (frames at 15 per second).
bool gfile_accept_sound(GFILE* g, uint64_t total_bytes, uint32_t bytes_per_second);
bool gfile_open_raw(GFILE* g, const char* name);
// Opening a movie from a program's file handle positioned at it (the handle stays the program
// reader's: the movie readers never close it).
bool gfile_open_vexilor_handle(GFILE* g, intptr_t file);
bool gfile_open_zarn_handle(GFILE* g, intptr_t file);

// Runs the detection rows over name (no list, no sequence). True when one accepted the file; the name
// it accepted is then in g->file_name.
bool gfile_detect(GFILE* g, const char* name);

// Lists (media/input/list_input.cpp): opens the list whose file is open in file (null: name is a
// numbered sequence), summing up its members. False after reporting the failure.
bool gfile_open_list(GFILE* g, const char* name, struct ZLTFILE* file);

// ---- Shared helpers (media/input/gfile_common.cpp) ----

// Formats a message and sends it through the handle's callback; returns the answer (0 without one).
uint8_t gfile_say(const GFILE* g, int32_t kind, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Warns that source frame `frame` (from 1) of the file could not be read whole: the frame delivered is
// blank or partial. Sent once per damaged frame.
void gfile_say_damaged(const GFILE* g, uint32_t frame);

// Whether a name's extension equals ext (with its dot, compared ignoring case).
bool gfile_extension_is(const char* name, const char* ext);
// Whether a file exists and can be opened for reading.
bool gfile_file_exists(const char* name);
// Copies a name into a record field; false (field untouched) when it does not fit GFILE_NAME_SIZE.
bool gfile_copy_name(char* field, const char* name);

// The handle's frame buffer, grown to at least size bytes and zeroed when made; null when memory runs
// short or size is 0.
uint8_t* gfile_frame_buffer(GFILE* g, uint64_t size);

// Makes the current picture a zeroed picture of the source's size and depth (the recovery of a frame
// that could not be read); bytes_read becomes the file size divided by the total frames.
void gfile_blank_picture(GFILE* g);

// Bytes per row of a w-pixel picture at bits per pixel, rounded up to 4.
inline int64_t gfile_row_bytes(int64_t w, int32_t bits) { return ((w * bits + 31) / 32) * 4; }

// Sends "Skipping frame %li..." for source index i (kind 1 for the first skipped frame of a read, else
// 0); true when the callback asked to stop.
bool gfile_say_skipping(const GFILE* g, uint32_t i, bool first);

// Releases the handle's reader, if any (ops->close), and clears ops and reader.
void gfile_close_reader(GFILE* g);
