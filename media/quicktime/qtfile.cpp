// QTFILE: the frames of a QuickTime movie's first visual track, rendered into our own 32-bit buffer at
// evenly spaced movie times.
#include <cstring>

#include "media/quicktime/qt_idle.h"
#include "media/quicktime/qt_movie.h"
#include "media/quicktime/quicktime.h"
#include "util/muldiv.h"
#include "util/utilmalloc.h"

namespace {

// Largest side of a movie box accepted.
constexpr int32_t kMaxSide = 16384;

// Works in the reverse order of QTFileOpen. It detaches the world from the movie and restores the
// port saved at open before disposing of the world. Any field may still be null when open failed
// partway, and the struct is zeroed before it is freed.
void release(QTFILE* q) {
  const QTPlatform* p = qt_platform();
  if (q->world) {
    p->set_movie_world(q->movie, nullptr);
    p->set_port(&q->saved_port);
    p->dispose_world(q->world);
  }
  if (q->movie) p->dispose_movie(q->movie);
  utilfree(q->buffer);
  std::memset(q, 0, sizeof *q);
  utilfree(q);
}

// The frame count of a visual track that is not video media: from the duration at the fallback rate
// when the track has no sample time, at 30000/1001 when its first sample time is 1.
uint64_t derived_frames(const QTPlatform* p, QTPlatTrack track, int32_t duration, int32_t scale, uint64_t samples,
                        int32_t num, int32_t den) {
  // Only the first sample time decides. None (negative) uses the fallback rate, or 15/1 when
  // either part is not positive; exactly 1 uses 30000/1001; any other time keeps the media sample
  // count.
  const int32_t first = p->next_sample_time(track, 0);
  uint64_t n = 0, d = 0;
  if (first < 0) {
    n = num > 0 && den > 0 ? static_cast<uint64_t>(num) : 15;
    d = num > 0 && den > 0 ? static_cast<uint64_t>(den) : 1;
  } else if (first == 1) {
    n = 30000;
    d = 1001;
  } else {
    return samples;
  }
  if (duration <= 0 || scale <= 0) return samples;
  // Frames are duration × n / (scale × d); duration 6000 at scale 600 with 15/1 gives 6000 × 15 /
  // 600 = 150.
  return mul_div_u64(static_cast<uint64_t>(duration), n, static_cast<uint64_t>(scale) * d);
}

}  // namespace

extern "C" QTFILE* VEXIL_API QTFileOpen(const char* name, int32_t fallback_numerator, int32_t fallback_denominator,
                                        ZLTMessageFn callback) {
  QTPlatMovie movie = qt_open_movie(name, callback, true);
  if (!movie) return nullptr;
  const QTPlatform* p = qt_platform();
  QTFILE* q = static_cast<QTFILE*>(utilmalloc(sizeof(QTFILE)));
  if (!q) {
    p->dispose_movie(movie);
    return nullptr;
  }
  std::memset(q, 0, sizeof *q);
  q->movie = movie;
  q->bits = 32;
  q->track = p->track_by_characteristic(movie, qt_fourcc("eyes"), 1);
  if (!q->track) {
    release(q);
    return nullptr;
  }
  QTPlatMedia media = p->track_media(q->track);
  // Alpha is reported only when the media's first description is 32 bits deep.
  q->has_alpha = media && p->media_depth(media) == 32 ? 1 : 0;
  q->duration = p->movie_duration(movie);
  const int32_t scale = p->movie_time_scale(movie);
  const int32_t samples = media ? p->media_sample_count(media) : 0;
  uint64_t frames = samples > 0 ? static_cast<uint64_t>(samples) : 0;
  // The count is derived from times only when no track has 'vide' media.
  if (!p->track_by_media_type(movie, qt_fourcc("vide"), 1))
    frames = derived_frames(p, q->track, q->duration, scale, frames, fallback_numerator, fallback_denominator);
  // A movie without frames or duration still delivers one frame (at time 0).
  if (frames == 0) frames = 1;
  // Capped at 2^31 − 1 so it fits the field and a signed frame number passed to QTFileGoto.
  if (frames > 0x7FFFFFFF) frames = 0x7FFFFFFF;
  q->frame_count = static_cast<uint32_t>(frames);
  // Scale 600, 150 frames and duration 6000 give 90000/6000; a non-positive scale or duration
  // gives 0/0, replaced by 15/1.
  qt_rate_pair(scale, frames, q->duration, &q->rate_numerator, &q->rate_denominator);
  if (q->rate_numerator == 0) {
    q->rate_numerator = 15;
    q->rate_denominator = 1;
  }

  int32_t box[4];
  p->movie_box(movie, box);
  const int64_t w = static_cast<int64_t>(box[2]) - box[0], h = static_cast<int64_t>(box[3]) - box[1];
  // The 64-bit differences keep extreme box values from overflowing. The side limit keeps the
  // buffer size within 32 bits: 16384 × 4 × 16384 = 2^30.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    release(q);
    return nullptr;
  }
  q->width = static_cast<int32_t>(w);
  q->height = static_cast<int32_t>(h);
  const int32_t origin[4] = {0, 0, q->width, q->height};
  // Moved to the origin so the movie draws from the buffer's top-left corner.
  p->set_movie_box(movie, origin);
  q->pitch = q->width * 4;
  q->buffer = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(q->pitch) * static_cast<uint32_t>(q->height)));
  if (!q->buffer) {
    release(q);
    return nullptr;
  }
  std::memset(q->buffer, 0, static_cast<size_t>(q->pitch) * q->height);
  if (p->new_world(q->width, q->height, q->buffer, q->pitch, &q->world) != 0 || !q->world) {
    q->world = nullptr;
    release(q);
    return nullptr;
  }
  p->get_port(&q->saved_port);
  p->set_movie_world(movie, q->world);
  uint8_t* base = nullptr;
  int32_t field = 0, pixmap_row = 0;
  p->world_pixels(q->world, &base, &field, &pixmap_row);
  // Only the low 14 bits of the row-bytes field are taken as the pitch. When that is shorter than
  // a row of pixels, the pixel map's row bytes is used if larger.
  int32_t pitch = field & 0x3FFF;
  if (pitch < q->width * 4 && pixmap_row > pitch) pitch = pixmap_row;
  // From here on pixels is the platform's locked base rather than buffer, and QTFileGet's drawing
  // lands there.
  if (!base || pitch < q->width * 4) {
    release(q);
    return nullptr;
  }
  q->pitch = pitch;
  q->pixels = base;
  q->has_sound = p->track_by_characteristic(movie, qt_fourcc("ears"), 1) ? 1 : 0;
  q->current_time = 0;
  q->next_frame = 0;
  return q;
}

extern "C" QTFILE* VEXIL_API QTFileGoto(QTFILE* q, int32_t frame) {
  if (!q) return nullptr;
  // A negative frame starts at 0. The time goes back to 0 so the next get walks samples from the
  // movie's start.
  q->next_frame = frame > 0 ? static_cast<uint32_t>(frame) : 0;
  q->current_time = 0;
  return q;
}

extern "C" int32_t VEXIL_API QTFileGet(QTFILE* q) {
  if (!q) return 0;
  qt_pump_messages();
  const QTPlatform* p = qt_platform();
  // The target is next_frame × duration / frame_count; frame 3 of 150 over 6000 gives 120.
  const int64_t target = q->duration > 0 ? static_cast<int64_t>(mul_div_u64(q->next_frame, static_cast<uint64_t>(q->duration),
                                                                           q->frame_count))
                                         : 0;
  int32_t next = p->next_sample_time(q->track, q->current_time);
  // With no later sample, or the next one past the target, the frame at the current time is drawn
  // again without advancing.
  if (next <= q->current_time || target < next) {
    p->show_movie_at(q->movie, q->current_time);
  } else {
    // Every sample up to the target in order; the end of the track (no later sample) ends the walk.
    do {
      q->current_time = next;
      p->show_movie_at(q->movie, q->current_time);
      next = p->next_sample_time(q->track, q->current_time);
    } while (next > q->current_time && target >= next);
  }
  // A non-positive sample size becomes 0.
  const int32_t size = p->sample_size_at(q->track, q->current_time);
  q->frame_bytes = size > 0 ? static_cast<uint32_t>(size) : 0;
  // Advances even when the time did not move, so successive gets step through evenly spaced
  // targets.
  ++q->next_frame;
  return 0;
}

extern "C" void VEXIL_API QTFileClose(QTFILE* q) {
  if (q) release(q);
}
