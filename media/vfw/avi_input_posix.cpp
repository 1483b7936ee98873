// AVI files as a graphics input on systems without the AVI file library: the first video stream read
// by our own AVI reader (media/avi), its frames handed over as packed bitmaps the way the Video for
// Windows reader hands over the library's, so both deliver the same pictures.
#include "media/avi/avi_read.h"
#include "media/avi/avi_video.h"
#include "media/input/readers.h"
#include "media/vfw/dib_take.h"
#include "platform/byteorder.h"
#include "util/utilmalloc.h"

namespace {

struct AviState : GFileReaderState {
  AviFile* file;
  AviVideo* video;
  uint32_t sound_per_frame;  // bytes of sound per video frame
  DibScratch scratch;        // conversions of 1-, 4-bit and 5-6-5 frames
};

AviState* state(GFILE* g) { return static_cast<AviState*>(g->reader); }

bool take_frame(GFILE* g, AviState* s, uint32_t i, bool* palette_changed) {
  size_t size = 0;
  const uint8_t* dib = avi_video_frame(s->video, i, &size);
  return dib && gfile_take_dib(g, dib, size, &s->scratch, palette_changed);
}

bool read_frame(GFILE* g, bool* palette_changed) {
  AviState* s = state(g);
  const uint32_t i = g->first_selected + g->frames_read;
  if (!take_frame(g, s, i, palette_changed)) {
    gfile_blank_picture(g);
    return true;
  }
  g->bytes_read = avi_video_chunk_size(s->video, i) + s->sound_per_frame;
  return true;
}

void nothing(GFILE*) {}

void close(GFILE* g) {
  AviState* s = state(g);
  avi_video_close(s->video);
  avi_close(s->file);
  gfile_free_dib_scratch(&s->scratch);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, nothing, close};

// Sound bytes per video frame of the file's first sound stream (0 when it is not PCM).
uint32_t sound_per_frame(const AviStreamInfo* audio, uint32_t frames) {
  if (!audio->format || audio->format_size < 16 || load_le16(audio->format) != 1 || frames == 0) return 0;
  const uint64_t channels = load_le16(audio->format + 2), bits = load_le16(audio->format + 14);
  const uint64_t result = uint64_t{audio->length} * bits * channels / 8 / frames;
  return result > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(result);
}

}  // namespace

bool gfile_open_avi(GFILE* g, const char* name) {
  AviFile* file = avi_open(name);
  const int32_t stream = avi_find_stream(file, avi_fourcc("vids"), 0);
  AviVideo* video = stream >= 0 ? avi_video_open(file, static_cast<uint32_t>(stream)) : nullptr;
  AviState* s = video ? gfile_new_state<AviState>(GFILE_TYPE_AVI) : nullptr;
  if (!s) {
    avi_video_close(video);
    avi_close(file);
    return false;
  }
  s->file = file;
  s->video = video;
  bool changed = false;
  if (!take_frame(g, s, 0, &changed)) {
    g->reader = s;
    close(g);
    g->reader = nullptr;
    g->picture = nullptr;
    return false;
  }
  const AviStreamInfo* info = avi_stream(file, static_cast<uint32_t>(stream));
  const uint32_t frames = avi_video_frames(video);
  gfile_accept(g, {GFILE_TYPE_AVI, "AVI", g->picture_width, g->picture_height, g->bits,
                   gfile_rate(info->rate, info->scale), frames},
               &kOps, s);
  g->picture = nullptr;
  const int32_t audio = avi_find_stream(file, avi_fourcc("auds"), 0);
  g->has_sound = audio >= 0;
  s->sound_per_frame = audio >= 0 ? sound_per_frame(avi_stream(file, static_cast<uint32_t>(audio)), frames) : 0;
  return true;
}
