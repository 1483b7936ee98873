// DirectShow sound as a sound input: the first sound stream of a file, read in order; the start of a
// cut is dropped from what the reader delivers.
#include <atomic>
#include <cstring>

#include "media/dshow/dshow.h"
#include "media/sound/sfile_source.h"

namespace {

constexpr uint32_t kChunk = 16384;

std::atomic<bool> g_skip{false};

DsSoundReader* reader(SFILE* s) { return static_cast<DsSoundReader*>(s->system_reader); }

uint32_t fill(SFILE* s, uint8_t* dest, uint32_t capacity) {
  DsSoundReader* r = reader(s);
  for (;;) {
    if (r->bytes_left == 0) return 0;
    uint32_t got = ds_sound_read(r, dest, capacity);
    if (got == 0) return 0;
    if (s->skip == 0) return got;
    const uint32_t d = s->skip < got ? static_cast<uint32_t>(s->skip) : got;
    std::memmove(dest, dest + d, got - d);
    s->skip -= d;
    if (got > d) return got - d;
  }
}

void rewind(SFILE* s) { ds_sound_reset(reader(s)); }

void close(SFILE* s) {
  ds_sound_close(reader(s));
  s->system_reader = nullptr;
}

const SFileSource kDirectShow = {nullptr, fill, rewind, close, true};

}  // namespace

void SFileSkipDirectShow(bool skip) { g_skip = skip; }

SFileTry sfile_try_directshow(SFILE* s, const SFileRequest& req, SFileOpened* opened) {
  if (g_skip) return SFileTry::not_mine;
  char name[SFILE_NAME_MAX + 1];
  if (!sfile_name_with_extension(name, req.name, ".avi")) return SFileTry::not_mine;
  DsSoundReader* r = ds_sound_open(name);
  if (!r) return SFileTry::not_mine;
  if (!sfile_set_source_format(s, static_cast<uint32_t>(r->rate), static_cast<uint32_t>(r->bits),
                               static_cast<uint32_t>(r->channels))) {
    ds_sound_close(r);
    return SFileTry::not_mine;
  }
  sfile_adopt_system_reader(s, name, SFILE_KIND_DIRECTSHOW, r, &kDirectShow, kChunk, r->total_bytes);
  // Video frames of a cut are counted at the rate the video reader gives the same file, else 15/1.
  uint32_t num = 15, den = 1;
  if (req.start < 0 || req.end < 0) {
    if (DsVideoReader* v = ds_video_open(name)) {
      num = v->rate_numerator;
      den = v->rate_denominator;
      ds_video_close(v);
    }
  }
  opened->frame_period_units = num ? 100000ull * den / num : 0;
  return SFileTry::opened;
}
