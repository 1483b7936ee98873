// The sound input ("SFile"): PCM from WAV and raw files, the sound tracks of Vexilor and Zarn movies
// (also embedded in programs), the sound of AVI and QuickTime files, and lists of these, cut by time or
// video frames and converted to one caller-chosen format. Exported from zltutil.
#pragma once

#include <cstdint>

#include "media/message.h"
#include "platform/callconv.h"
#include "platform/platform.h"

struct ZLTFILE;
struct VexilMovie;
struct ZarnMovie;
struct ListReader;
struct SFileSource;

// Source kinds (SFILE::kind).
enum : uint32_t {
  SFILE_KIND_WAVE = 1,        // "Wave": WAV or raw PCM file
  SFILE_KIND_VEXIL = 2,       // "Vexilor": a movie's sound track
  SFILE_KIND_AVI = 3,         // "AVI": through Video for Windows
  SFILE_KIND_LIST = 4,        // "List"
  SFILE_KIND_QUICKTIME = 5,   // "QuickTime"
  SFILE_KIND_ZARN = 6,        // "Zarn"
  SFILE_KIND_DIRECTSHOW = 7,  // "DirectShow"
};

// Longest name a handle keeps (the terminator not counted); longer names are refused.
constexpr uint32_t SFILE_NAME_MAX = 127;

// The handle record, from SFileOpen, freed by SFileClose. Callers may read the fields up to and
// including the source format and the byte counts; the rest belongs to the family. One thread at a time
// per handle.
struct SFILE {
  char name[SFILE_NAME_MAX + 1];  // the file opened (with any extension the open added)
  char display_name[128];         // the kind's name: "Wave", "Vexilor", "List", ...
  uint32_t at_end;                // nothing more to deliver
  // Output format.
  uint32_t rate;       // samples per second
  uint32_t bits;       // 8 or 16
  uint32_t channels;   // 1 or 2
  uint32_t block;      // bytes per sample frame
  uint64_t out_count;  // output sample frames produced (rebased together with src_count)
  // Source format.
  uint32_t src_rate, src_bits, src_channels, src_block;
  uint64_t src_count;  // source sample frames read (rebased together with out_count)
  // Read buffer: [buffer, buffer + buffer_size); unread source bytes [read_ptr, buffer_end).
  uint8_t* buffer;
  uint8_t* buffer_end;
  uint8_t* read_ptr;
  uint32_t chunk_size;  // bytes the buffer is made with (it grows for larger movie chunks)
  uint32_t track_bit;   // Vexilor: VEXIL_TRACK0 << track
  uint32_t kind;        // SFILE_KIND_*
  // Rate conversion, values x 1024 for the interpolation.
  int32_t cur_left, cur_right;
  int32_t run_left, run_right;
  int32_t step_left, step_right;
  ZLTMessageFn callback;
  uint64_t total_bytes;  // source-format bytes after the cut (lists: output bytes)
  uint64_t to_read;      // of these, bytes still to read
  // Files.
  ZLTFILE* file;
  uint64_t data_start;  // byte position of the first sample after the cut
  PlatFile exe_file;    // the program holding an embedded movie, or PLAT_INVALID_FILE
  // Decoded sources.
  VexilMovie* vexil;
  ZarnMovie* zarn;
  uint32_t zarn_track;
  uint64_t skip, skip_saved;  // decoded bytes to drop at the start, and the value to restore on reset
  // Lists.
  ZLTFILE* list_file;
  SFILE* member;
  ListReader* list;
  void* list_request;  // the list's open request, for opening its members
  // Systems' readers (AVI, QuickTime, DirectShow), owned by their source.
  void* system_reader;
  // Family state.
  const SFileSource* source;  // how this kind reads, rewinds and closes
  uint32_t buffer_size;       // bytes at buffer
  uint32_t frames_done;       // movies: frames whose sound has been read
  uint32_t frame_total;       // movies: frames to read
  uint64_t total_saved;       // the byte count to restore on reset
  uint32_t ratio_out, ratio_src;  // output and source rates divided by their greatest common divisor
  uint32_t primed;            // upsampling: the first source sample is in cur_*
  uint32_t src_ended;         // the conversion read past the last source sample frame
  uint32_t source_done;       // the source's reader has nothing more
  uint32_t progress_sent;     // the first progress line went out
  uint32_t depth;             // lists: how deep in lists of lists this handle is
  uint64_t list_skip;         // lists: output bytes still to pass over at the start
  uint64_t list_skip_saved;
};

extern "C" {

// Opens a sound source (see the family comment) and returns a handle, or null with a message of kind
// ZLT_MSG_ERROR through callback (when given). name gets ".wav", ".vxl", ".zrn", ".avi" or ".mov"
// appended while its readers are tried when it has no extension. rate, bits (8 or 16) and channels (1
// or 2) choose the output format, other values (0) the source's. start and end cut the sound: in
// milliseconds, or -n for video frame n (1-based) of the movie the sound belongs to; 0 and 0 keep all.
// track picks the movie sound track (0: the first with sound). raw_format nonzero reads the file as raw
// PCM: bit 0 stereo, bit 1 16-bit, bit 2 8-bit mono whatever bits 0-1 say, bits 3 and up the rate;
// the samples start at the 64-bit offset raw_offset_high:raw_offset_low (clipped to the file).
SFILE* VEXIL_API SFileOpen(const char* name, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                           int32_t end, uint32_t track, uint32_t raw_format, uint32_t raw_offset_low,
                           uint32_t raw_offset_high, ZLTMessageFn callback);
// Fills buffer with up to bytes bytes (whole output sample frames) of output PCM and returns the count;
// fewer than asked means the end. Sends a progress line through the callback first.
uint32_t VEXIL_API SFileGet(SFILE* handle, void* buffer, uint32_t bytes);
// Back to the start of the cut.
void VEXIL_API SFileReset(SFILE* handle);
// Closes the source and frees the handle; null is ignored.
void VEXIL_API SFileClose(SFILE* handle);
// Reads the sound input's switches out of line (each result pointer may be null, which leaves its
// switch in the line): /R rate, /B bits, /C channels, /S start, /E end, /T track, /Y with /D the raw
// format (/Y1../Y5: 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo, 8-bit mono with bit 2;
// /D the rate, default 11025), /K the raw offset (only with /Y1../Y5). Returns the number of these
// switches found in the line.
int32_t VEXIL_API SFileCommandLine(char* line, int32_t* rate, int32_t* bits, int32_t* channels, int32_t* start,
                                   int32_t* end, int32_t* track, int32_t* raw_format, int32_t* raw_offset);

}  // extern "C"

// Skips the DirectShow reader in every later open of this process (tests that must not depend on the
// system's filters); false restores it. Any thread.
void SFileSkipDirectShow(bool skip);
