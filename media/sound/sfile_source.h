// Inside the sound input: what each kind of source provides, the open request handed to the readers,
// and the helpers they share.
#pragma once

#include <cstdint>

#include "media/sound/sfile.h"

// How one kind of source reads, rewinds and closes.
struct SFileSource {
  // The room the next fill needs (a movie frame's decoded sound), passing over frames without sound;
  // 0 when the source has nothing more. Null for sources that fill any room given.
  uint32_t (*need)(SFILE* s);
  // Appends up to capacity bytes of source-format PCM at dest and returns the count; 0 when the source
  // has nothing more. Readers of decoded sources drop s->skip bytes first.
  uint32_t (*fill)(SFILE* s, uint8_t* dest, uint32_t capacity);
  // Back to the start of the cut.
  void (*rewind)(SFILE* s);
  // Releases what the kind opened (the record itself is the family's).
  void (*close)(SFILE* s);
  // The start of a cut is dropped from the decoded sound (s->skip) rather than sought in a file.
  bool decoded;
};

// Everything SFileOpen was asked for.
struct SFileRequest {
  const char* name;
  uint32_t rate, bits, channels;
  int32_t start, end;
  uint32_t track;
  uint32_t raw_format;
  uint64_t raw_offset;
  ZLTMessageFn callback;
  uint32_t depth;  // lists inside lists
};

// A reader's answer to an open request.
enum class SFileTry {
  not_mine,  // not this kind of source: the next reader is tried
  opened,    // the source is set up (format, total_bytes, source, and what the cut needs)
  failed,    // this kind of source, but unusable: the open fails (the reader sent its message)
};

// What the cut needs from a reader: the video frame period for start and end given as frames, in
// 10-microsecond units (0: frames are read as milliseconds).
struct SFileOpened {
  uint64_t frame_period_units = 0;
};

// Readers, tried in the order of SFileOpen.
SFileTry sfile_try_list(SFILE* s, const SFileRequest& req);
SFileTry sfile_try_wave(SFILE* s, const SFileRequest& req, SFileOpened* opened);
SFileTry sfile_try_vexil(SFILE* s, const SFileRequest& req, SFileOpened* opened);
SFileTry sfile_try_zarn(SFILE* s, const SFileRequest& req, SFileOpened* opened);
SFileTry sfile_try_program(SFILE* s, const SFileRequest& req, SFileOpened* opened);
SFileTry sfile_try_directshow(SFILE* s, const SFileRequest& req, SFileOpened* opened);
SFileTry sfile_try_avi(SFILE* s, const SFileRequest& req, SFileOpened* opened);
SFileTry sfile_try_quicktime(SFILE* s, const SFileRequest& req, SFileOpened* opened);

// Sets a movie up from an open Vexilor movie or Zarn movie (by name or embedded in a program); takes
// ownership of the movie whatever the answer.
SFileTry sfile_setup_vexil(SFILE* s, VexilMovie* movie, const SFileRequest& req, SFileOpened* opened);
SFileTry sfile_setup_zarn(SFILE* s, ZarnMovie* movie, const SFileRequest& req, SFileOpened* opened);

// Opens a handle (SFileOpen with a nesting depth).
SFILE* sfile_open(const SFileRequest& req);

// Lists: output PCM from the members, and back to the first member.
uint32_t sfile_list_get(SFILE* s, uint8_t* out, uint32_t bytes);
void sfile_list_reset(SFILE* s);

// Sends text of kind through the handle's callback, when it has one.
void sfile_message(const SFILE* s, const char* text, int32_t kind);

// Copies name into out (SFILE_NAME_MAX + 1 bytes), appending ext when name has no extension. False
// when the result does not fit.
bool sfile_name_with_extension(char* out, const char* name, const char* ext);

// Whether name ends in ext (with its dot), ignoring case.
bool sfile_has_extension(const char* name, const char* ext);

// Sets the source format; false for formats the family cannot read (rate 0, channels other than 1 or
// 2, bits other than 8 or 16).
bool sfile_set_source_format(SFILE* s, uint32_t rate, uint32_t bits, uint32_t channels);

// Bytes per second of the source format.
inline uint64_t sfile_source_bps(const SFILE* s) { return uint64_t(s->src_rate) * s->src_block; }

// Stores the kind's display name.
void sfile_set_kind(SFILE* s, uint32_t kind);

// Hands the handle a system reader that has opened name (SFILE_NAME_MAX + 1 bytes) with a format
// already accepted by sfile_set_source_format: its name, kind, reader, source, chunk size and total.
void sfile_adopt_system_reader(SFILE* s, const char* name, uint32_t kind, void* reader, const SFileSource* source,
                               uint32_t chunk_size, uint64_t total_bytes);
