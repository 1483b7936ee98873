// The sound of AVI files as a sound input (after DirectShow, where there is one): a PCM sound stream
// (the track-th one) read by our own AVI reader (media/avi) in every build, with the acceptance rules,
// byte count and frame timing of the AVI kind.
#include <cstring>

#include "media/avi/avi_read.h"
#include "media/sound/sfile_source.h"
#include "platform/byteorder.h"
#include "util/utilmalloc.h"

namespace {

constexpr uint32_t kChunk = 16384;

struct AviSound {
  AviFile* file;
  uint32_t stream;
  uint64_t position;  // next byte of the stream's data to read
};

AviSound* reader(SFILE* s) { return static_cast<AviSound*>(s->system_reader); }

uint32_t fill(SFILE* s, uint8_t* dest, uint32_t capacity) {
  AviSound* r = reader(s);
  capacity -= capacity % s->src_block;
  const uint32_t got = avi_read_stream(r->file, r->stream, r->position, dest, capacity);
  r->position += got;
  return got;
}

void rewind(SFILE* s) { reader(s)->position = s->data_start; }

void close(SFILE* s) {
  AviSound* r = reader(s);
  avi_close(r->file);
  utilfree(r);
  s->system_reader = nullptr;
}

const SFileSource kAvi = {nullptr, fill, rewind, close, false};

// Whether the file may give its sound: the stream is PCM with a format of at least 16 bytes, and a file
// without video runs at the sound's own rate.
bool accepted(const AviFile* file, const AviStreamInfo* audio) {
  if (!audio->format || audio->format_size < 16 || load_le16(audio->format) != 1) return false;
  if (avi_find_stream(file, avi_fourcc("vids"), 0) >= 0) return true;
  const AviStreamInfo* first = avi_stream(file, 0);
  return first->scale && first->rate / first->scale == load_le32(audio->format + 4);
}

}  // namespace

SFileTry sfile_try_avi(SFILE* s, const SFileRequest& req, SFileOpened* opened) {
  char name[SFILE_NAME_MAX + 1];
  if (!sfile_name_with_extension(name, req.name, ".avi")) return SFileTry::not_mine;
  AviFile* file = avi_open(name);
  const int32_t stream = avi_find_stream(file, avi_fourcc("auds"), req.track);
  const AviStreamInfo* audio = stream >= 0 ? avi_stream(file, static_cast<uint32_t>(stream)) : nullptr;
  AviSound* r = audio && accepted(file, audio) ? static_cast<AviSound*>(utilmalloc(sizeof(AviSound))) : nullptr;
  if (!r || !sfile_set_source_format(s, load_le32(audio->format + 4), load_le16(audio->format + 14),
                                     load_le16(audio->format + 2))) {
    utilfree(r);
    avi_close(file);
    return SFileTry::not_mine;
  }
  std::memset(r, 0, sizeof *r);
  r->file = file;
  r->stream = static_cast<uint32_t>(stream);
  sfile_adopt_system_reader(s, name, SFILE_KIND_AVI, r, &kAvi, kChunk, uint64_t{audio->length} * s->src_block);
  // Video frames of a cut count at the video stream's rate; without video they are milliseconds.
  const int32_t video = avi_find_stream(file, avi_fourcc("vids"), 0);
  const AviStreamInfo* v = video >= 0 ? avi_stream(file, static_cast<uint32_t>(video)) : nullptr;
  opened->frame_period_units = v && v->rate ? 100000ull * v->scale / v->rate : 0;
  return SFileTry::opened;
}
