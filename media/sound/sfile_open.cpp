// Opening, rewinding and closing sound inputs: the order in which the readers are tried, the cut by
// time or video frames, and the output format.
#include <cstdio>
#include <cstring>

#include "media/sound/sfile_source.h"
#include "util/filenames.h"
#include "util/muldiv.h"
#include "util/utilmalloc.h"

namespace {

// Display names indexed by the kind number given to sfile_set_kind; kind 0 gives an empty name.
const char* const kKindNames[] = {"", "Wave", "Vexilor", "AVI", "List", "QuickTime", "Zarn", "DirectShow"};

const char kOpenError[] = "Error opening the audio input file.";

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Rounds v down to whole blocks so a cut never splits a sample frame; a block of 0 leaves v as it
// is. Example: v 14115 with block 4 gives 14112.
uint64_t floor_to(uint64_t v, uint32_t block) { return block ? v - v % block : v; }

// The start and end of the request in milliseconds: -n is video frame n when the source has a frame
// period (start: the beginning of the frame, end: its end), otherwise simply made positive.
void cut_in_ms(const SFileRequest& req, uint64_t period_units, uint64_t* start_ms, uint64_t* end_ms) {
  const int64_t st = req.start, en = req.end;
  // One period unit is 1/100 ms. With 4000 units (40 ms frames), start -3 is frame 3 beginning at
  // (3-1)*4000/100 = 80 ms, and end -3 ends at 3*4000/100 = 120 ms.
  if (period_units) {
    *start_ms = st < 0 ? mul_div_u64(uint64_t(-st) - 1, period_units, 100) : uint64_t(st);
    *end_ms = en < 0 ? mul_div_u64(uint64_t(-en), period_units, 100) : uint64_t(en);
  } else {
    *start_ms = uint64_t(st < 0 ? -st : st);
    *end_ms = uint64_t(en < 0 ? -en : en);
  }
}

// Applies the cut to the byte count (and the data start or the decoded skip).
void apply_cut(SFILE* s, const SFileRequest& req, const SFileOpened& opened) {
  uint64_t start_ms, end_ms;
  cut_in_ms(req, opened.frame_period_units, &start_ms, &end_ms);
  // Zero at both ends means no cut was asked for.
  if (start_ms == 0 && end_ms == 0) return;
  const uint64_t bps = sfile_source_bps(s);
  // Example: 44100 Hz 16-bit stereo is 176400 bytes a second, so a start of 80 ms skips 14112
  // bytes, already whole 4-byte blocks.
  const uint64_t skip = floor_to(mul_div_u64(bps, start_ms, 1000), s->src_block);
  if (skip < s->total_bytes) {
    // A decoded source's reader drops skip bytes from its decoded sound, while a file source
    // simply starts reading later in the file.
    if (s->source->decoded) s->skip = skip;
    else s->data_start += skip;
    s->total_bytes -= skip;
  } else {
    s->total_bytes = 0;  // a start at or past the end leaves nothing
  }
  // An end before the start sets no limit, and the sound runs to its end; this includes an end of
  // 0 with a nonzero start.
  if (start_ms <= end_ms) {
    const uint64_t limit = floor_to(mul_div_u64(bps, end_ms - start_ms, 1000), s->src_block);
    if (limit < s->total_bytes) s->total_bytes = limit;
  }
}

void release(SFILE* s) {
  // The source's close runs only when a source was attached, and the exe file is closed only when
  // it was opened. A record that failed part-way through sfile_open is therefore released too.
  if (s->source && s->source->close) s->source->close(s);
  if (s->exe_file != PLAT_INVALID_FILE) plat_file_close(s->exe_file);
  utilfree(s->buffer);
  std::memset(s, 0, sizeof *s);
  utilfree(s);
}

// Runs the readers in the open order; the answer of the first that is not not_mine.
SFileTry try_readers(SFILE* s, const SFileRequest& req, SFileOpened* opened) {
  // A failed answer stops the search just as opened does, so a file that one reader recognised but
  // could not use is never passed to a later reader.
  SFileTry (*const first[])(SFILE*, const SFileRequest&, SFileOpened*) = {sfile_try_wave, sfile_try_vexil,
                                                                          sfile_try_zarn, sfile_try_program};
  for (auto reader : first) {
    const SFileTry r = reader(s, req, opened);
    if (r != SFileTry::not_mine) return r;
  }
  // QuickTime names go to QuickTime first, and only then to the system's other readers.
  const bool quicktime_name = sfile_has_extension(req.name, ".qt") || sfile_has_extension(req.name, ".mov");
  SFileTry r = SFileTry::not_mine;
  // Names not ending in .qt or .mov try DirectShow and then AVI before QuickTime.
  if (!quicktime_name) {
    r = sfile_try_directshow(s, req, opened);
    if (r == SFileTry::not_mine) r = sfile_try_avi(s, req, opened);
    if (r != SFileTry::not_mine) return r;
  }
  r = sfile_try_quicktime(s, req, opened);
  // For other names QuickTime was the last chance; QuickTime names still get DirectShow and AVI
  // after it.
  if (r != SFileTry::not_mine || !quicktime_name) return r;
  r = sfile_try_directshow(s, req, opened);
  if (r == SFileTry::not_mine) r = sfile_try_avi(s, req, opened);
  return r;
}

}  // namespace

void sfile_message(const SFILE* s, const char* text, int32_t kind) {
  // A null handle, or one without a callback, drops the text.
  if (s && s->callback) s->callback(text, kind);
}

bool sfile_has_extension(const char* name, const char* ext) {
  const size_t n = std::strlen(name), m = std::strlen(ext);
  // An extension longer than the name cannot match. Both sides are upper-cased, so ".MOV" matches
  // "clip.mov".
  if (n < m) return false;
  for (size_t i = 0; i < m; ++i)
    if (upper(name[n - m + i]) != upper(ext[i])) return false;
  return true;
}

bool sfile_name_with_extension(char* out, const char* name, const char* ext) {
  const size_t n = std::strlen(name);
  const size_t add = HasExtension(name) ? 0 : std::strlen(ext);
  // The limit leaves room for the terminator, so out needs SFILE_NAME_MAX + 1 bytes.
  if (n + add > SFILE_NAME_MAX) return false;
  std::memcpy(out, name, n);
  std::memcpy(out + n, ext, add);
  out[n + add] = '\0';
  return true;
}

bool sfile_set_source_format(SFILE* s, uint32_t rate, uint32_t bits, uint32_t channels) {
  if (rate == 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return false;
  s->src_rate = rate;
  s->src_bits = bits;
  s->src_channels = channels;
  // Bytes per sample frame; for example, 2 channels of 16 bits give 4.
  s->src_block = channels * bits / 8;
  return true;
}

void sfile_set_kind(SFILE* s, uint32_t kind) {
  s->kind = kind;
  std::snprintf(s->display_name, sizeof s->display_name, "%s", kKindNames[kind]);
}

void sfile_adopt_system_reader(SFILE* s, const char* name, uint32_t kind, void* reader, const SFileSource* source,
                               uint32_t chunk_size, uint64_t total_bytes) {
  // Copies the whole name buffer, so name must point at SFILE_NAME_MAX + 1 readable bytes.
  std::memcpy(s->name, name, sizeof s->name);
  sfile_set_kind(s, kind);
  s->system_reader = reader;
  s->source = source;
  s->chunk_size = chunk_size;
  s->total_bytes = total_bytes;
}

SFILE* sfile_open(const SFileRequest& req) {
  SFILE* s = static_cast<SFILE*>(utilmalloc(sizeof(SFILE)));
  if (!s) return nullptr;
  std::memset(s, 0, sizeof *s);
  // Stored before the name check so the error below can still be reported.
  s->callback = req.callback;
  // Marked invalid right after the zeroing, so release closes no file on the early failure paths.
  s->exe_file = PLAT_INVALID_FILE;
  s->depth = req.depth;
  if (!req.name || std::strlen(req.name) > SFILE_NAME_MAX) {
    sfile_message(s, kOpenError, ZLT_MSG_ERROR);
    release(s);
    return nullptr;
  }

  SFileTry r = sfile_try_list(s, req);
  // An opened list returns here and skips the trimming, cut and output format below.
  if (r == SFileTry::opened) return s;
  SFileOpened opened;
  if (r == SFileTry::not_mine) r = try_readers(s, req, &opened);
  if (r != SFileTry::opened) {
    // A failed reader has already sent its message; the generic error goes out only when no reader
    // claimed the file.
    if (r == SFileTry::not_mine) sfile_message(s, kOpenError, ZLT_MSG_ERROR);
    release(s);
    return nullptr;
  }

  // Drops a trailing partial block before the cut is measured.
  s->total_bytes = floor_to(s->total_bytes, s->src_block);
  apply_cut(s, req, opened);
  // A requested rate of 0, or bits or channels other than 8/16 and 1/2, keeps the source's value.
  s->rate = req.rate ? req.rate : s->src_rate;
  s->bits = (req.bits == 8 || req.bits == 16) ? req.bits : s->src_bits;
  s->channels = (req.channels == 1 || req.channels == 2) ? req.channels : s->src_channels;
  s->block = s->channels * s->bits / 8;
  // The byte count and skip as left by the cut are saved before SFileReset.
  s->total_saved = s->total_bytes;
  s->skip_saved = s->skip;
  SFileReset(s);
  return s;
}

extern "C" {

SFILE* VEXIL_API SFileOpen(const char* name, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                           int32_t end, uint32_t track, uint32_t raw_format, uint32_t raw_offset_low,
                           uint32_t raw_offset_high, ZLTMessageFn callback) {
  // The offset joins the two halves, so high 1 and low 16 give 4294967312. Depth 0 marks an open
  // that is not inside a list.
  SFileRequest req{name,      rate,       bits, channels, start, end, track, raw_format,
                   uint64_t(raw_offset_high) << 32 | raw_offset_low, callback, 0};
  return sfile_open(req);
}

void VEXIL_API SFileClose(SFILE* s) {
  // Closing null does nothing.
  if (s) release(s);
}

}  // extern "C"
