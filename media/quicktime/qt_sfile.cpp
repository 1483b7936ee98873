// QuickTime sound as a sound input: a movie's sound track through QTSFILE; the start of a cut is dropped
// from what the exporter delivers.
#include <cstring>

#include "media/quicktime/quicktime.h"
#include "media/sound/sfile_source.h"

namespace {

constexpr uint32_t kChunk = 16384;

QTSFILE* reader(SFILE* s) { return static_cast<QTSFILE*>(s->system_reader); }

uint32_t fill(SFILE* s, uint8_t* dest, uint32_t capacity) {
  QTSFILE* q = reader(s);
  capacity -= capacity % static_cast<uint32_t>(q->block);
  for (;;) {
    // Once the whole duration is converted, what QTSFileGet gives is silence: the source is done.
    if (q->pending_bytes == 0 && q->time_left <= 0) return 0;
    const uint32_t got = QTSFileGet(q, dest, capacity);
    if (got == 0) return 0;
    if (s->skip == 0) return got;
    const uint32_t d = s->skip < got ? static_cast<uint32_t>(s->skip) : got;
    std::memmove(dest, dest + d, got - d);
    s->skip -= d;
    if (got > d) return got - d;
  }
}

void rewind(SFILE* s) { QTSFileGoto(reader(s), 0); }

void close(SFILE* s) {
  QTSFileClose(reader(s));
  s->system_reader = nullptr;
}

const SFileSource kQuickTime = {nullptr, fill, rewind, close, true};

}  // namespace

SFileTry sfile_try_quicktime(SFILE* s, const SFileRequest& req, SFileOpened* opened) {
  char name[SFILE_NAME_MAX + 1];
  if (!sfile_name_with_extension(name, req.name, ".mov")) return SFileTry::not_mine;
  QTSFILE* q = QTSFileOpen(name, static_cast<int32_t>(req.track), req.callback);
  if (!q) return SFileTry::not_mine;
  if (!sfile_set_source_format(s, static_cast<uint32_t>(q->rate), static_cast<uint32_t>(q->bits),
                               static_cast<uint32_t>(q->channels))) {
    QTSFileClose(q);
    return SFileTry::not_mine;
  }
  sfile_adopt_system_reader(s, name, SFILE_KIND_QUICKTIME, q, &kQuickTime, kChunk, q->total_bytes);
  // Video frames of a cut are counted at the movie's video rate (15/1 without video media).
  opened->frame_period_units =
      q->video_numerator ? 100000ull * q->video_denominator / q->video_numerator : 100000ull / 15;
  return SFileTry::opened;
}
