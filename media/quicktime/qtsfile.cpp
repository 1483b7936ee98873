// QTSFILE: the sound of a QuickTime movie as PCM, converted piece by piece (at most a second of movie
// time each) by QuickTime's sound exporter.
#include <cstdio>
#include <cstring>

#include "media/quicktime/qt_idle.h"
#include "media/quicktime/qt_movie.h"
#include "media/quicktime/qt_sound_piece.h"
#include "media/quicktime/quicktime.h"
#include "platform/byteorder.h"
#include "util/muldiv.h"
#include "util/utilmalloc.h"

namespace {

const char kNoExporter[] =
    "QuickTime was not installed with authoring support!\n\nThis means you can't export the audio in your movies.\n\n"
    "Please redownload and reinstall QuickTime and choose\nthe Full installation (or the Custom installation with\n"
    "authoring support).";
const char kNoDecompress[] =
    "QuickTime was not able to decompress the audio track (error %i)!\n\nThis means either the full version of "
    "QuickTime isn't installed,\nor your input file uses an obscure or broken audio codec.\n\nIn either case, this "
    "means you can't export the audio in your movies.\n\nPlease try redownloading and reinstalling QuickTime and "
    "choose\nthe Full installation (sometimes uninstalling first helps).";

// convert_piece's result when the whole duration is converted (not a platform error).
constexpr int32_t kNothingLeft = 1;

void release(QTSFILE* q) {
  const QTPlatform* p = qt_platform();
  if (q->exporter) p->close_exporter(q->exporter);
  if (q->piece) p->dispose_handle(q->piece);
  if (q->movie) p->dispose_movie(q->movie);
  std::memset(q, 0, sizeof *q);
  utilfree(q);
}

// Converts the next piece of at most one second of movie time into the conversion handle and makes its
// samples the pending bytes. 0 on success, kNothingLeft at the end, else the platform's error.
int32_t convert_piece(QTSFILE* q) {
  q->pending = nullptr;
  q->pending_bytes = 0;
  if (q->time_left <= 0) return kNothingLeft;
  const QTPlatform* p = qt_platform();
  const int32_t span = q->time_left < q->time_scale ? q->time_left : q->time_scale;
  const int32_t err = p->export_sound(q->exporter, q->movie, q->track, q->current_time, span, q->piece);
  if (err != 0) return err;
  // The piece covers span units of movie time, whatever number of samples it holds.
  q->current_time += span;
  q->time_left -= span;
  int32_t size = 0;
  uint8_t* data = p->handle_data(q->piece, &size);
  QTSoundPiece piece;
  if (!data || size <= 0 || !qt_sound_locate(data, static_cast<size_t>(size), q->block, p->compression_bytes_per_frame, &piece))
    return 0;  // a piece without usable samples adds nothing
  qt_sound_to_pcm(data + piece.offset, piece.length, q->bits, piece.coding);
  q->pending = data + piece.offset;
  q->pending_bytes = piece.length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(piece.length);
  return 0;
}

}  // namespace

extern "C" QTSFILE* VEXIL_API QTSFileOpen(const char* name, int32_t track, ZLTMessageFn callback) {
  QTPlatMovie movie = qt_open_movie(name, callback, false);
  if (!movie) return nullptr;
  const QTPlatform* p = qt_platform();
  QTSFILE* q = static_cast<QTSFILE*>(utilmalloc(sizeof(QTSFILE)));
  if (!q) {
    p->dispose_movie(movie);
    return nullptr;
  }
  std::memset(q, 0, sizeof *q);
  q->movie = movie;
  q->time_scale = p->movie_time_scale(movie);
  q->duration = p->movie_duration(movie);
  if (QTPlatTrack video = p->track_by_media_type(movie, qt_fourcc("vide"), 1)) {
    QTPlatMedia media = p->track_media(video);
    const int32_t samples = media ? p->media_sample_count(media) : 0;
    if (samples > 0) qt_rate_pair(q->time_scale, static_cast<uint64_t>(samples), q->duration, &q->video_numerator,
                                  &q->video_denominator);
  }
  q->track = p->track_by_characteristic(movie, qt_fourcc("ears"), track > 1 ? track : 1);
  QTPlatMedia media = q->track ? p->track_media(q->track) : nullptr;
  QTPlatSoundFormat format = {};
  if (!media || p->media_sound_format(media, &format) != 0 || (format.bits != 8 && format.bits != 16) ||
      (format.channels != 1 && format.channels != 2) || (format.rate_fixed >> 16) == 0 || q->time_scale <= 0) {
    release(q);
    return nullptr;
  }
  q->channels = format.channels;
  q->bits = format.bits;
  q->rate = static_cast<int32_t>(format.rate_fixed >> 16);
  q->block = q->bits * q->channels / 8;
  const int32_t samples = p->media_sample_count(media);
  q->total_bytes = samples > 0 ? static_cast<uint64_t>(samples) * static_cast<uint64_t>(q->block) : 0;
  q->piece = p->new_handle(q->rate * q->bits * q->channels * 2 / 8);
  if (!q->piece) {
    release(q);
    return nullptr;
  }
  q->exporter = p->open_sound_exporter();
  if (!q->exporter) {
    if (callback) callback(kNoExporter, ZLT_MSG_WARNING);
    release(q);
    return nullptr;
  }
  // The sound description: size, format 'twos', reserved, data reference, version, revision, vendor,
  // channels, sample size, compression id, packet size, rate (16.16); laid out as the platform keeps it.
  uint8_t description[36] = {};
  store_le32(description, 36);
  store_le32(description + 4, qt_fourcc("twos"));
  store_le16(description + 24, static_cast<uint32_t>(q->channels));
  store_le16(description + 26, static_cast<uint32_t>(q->bits));
  store_le32(description + 32, static_cast<uint32_t>(q->rate) << 16);
  p->set_sound_description(q->exporter, description, sizeof description);
  q->current_time = 0;
  q->time_left = q->duration;
  const int32_t err = convert_piece(q);
  if (err != 0 && err != kNothingLeft) {
    if (callback) {
      char text[sizeof kNoDecompress + 16];
      std::snprintf(text, sizeof text, kNoDecompress, static_cast<int>(err));
      callback(text, ZLT_MSG_WARNING);
    }
    release(q);
    return nullptr;
  }
  return q;
}

extern "C" void VEXIL_API QTSFileGoto(QTSFILE* q, int32_t milliseconds) {
  if (!q) return;
  const uint64_t ms = milliseconds > 0 ? static_cast<uint64_t>(milliseconds) : 0;
  const uint64_t t = mul_div_u64(ms, static_cast<uint64_t>(q->time_scale), 1000);
  q->current_time = t > static_cast<uint64_t>(q->duration) ? q->duration : static_cast<int32_t>(t);
  q->pending = nullptr;
  q->pending_bytes = 0;
  q->time_left = q->duration - q->current_time;
}

extern "C" uint32_t VEXIL_API QTSFileGet(QTSFILE* q, void* buffer, uint32_t bytes) {
  if (!q || !buffer) return 0;
  qt_pump_messages();
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  for (;;) {
    const uint32_t n = bytes - done < q->pending_bytes ? bytes - done : q->pending_bytes;
    if (n) {
      std::memcpy(out + done, q->pending, n);
      q->pending += n;
      q->pending_bytes -= n;
      done += n;
    }
    if (done == bytes) return done;
    if (convert_piece(q) != 0) break;
  }
  if (done) return done;
  // Nothing more converts: a little silence, never more than was asked for.
  const uint32_t silence = bytes < 16 ? bytes : 16;
  std::memset(out, q->bits == 8 ? 0x80 : 0, silence);
  return silence;
}

extern "C" void VEXIL_API QTSFileClose(QTSFILE* q) {
  if (q) release(q);
}
