// AVI files as a graphics input through Video for Windows: the first video stream, decompressed frame
// by frame to packed bitmaps in the stream's own format (1, 4 and 8 bits with their colour table,
// 16-bit 5-5-5 or 5-6-5, 24 and 32 bits), which are copied out under the crash guard.
#include <cstring>

#include "media/deliver/guarded_sites.h"
#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "media/vfw/avifile_win32.h"
#include "media/vfw/dib.h"
#include "util/utilmalloc.h"

namespace {

struct AviState : GFileReaderState {
  const AviFunctions* f;
  PAVISTREAM stream;
  PGETFRAME frames;
  LONG start;                // the stream's first frame position
  uint32_t sound_per_frame;  // bytes of sound per video frame
  uint8_t* scratch;          // conversions of 1-, 4-bit and 5-6-5 frames
  size_t scratch_size;
};

AviState* state(GFILE* g) { return static_cast<AviState*>(g->reader); }

// Copies a decoded frame into the handle's frame buffer as a top-down picture; false when it is not a
// bitmap this reader takes or memory runs short.
bool take_frame(GFILE* g, AviState* s, const uint8_t* dib, bool* palette_changed) {
  DibFrame frame;
  // The library hands out the bitmap without its size: its header is what there is to go by.
  if (!dib_parse(dib, SIZE_MAX / 2, &frame)) return false;
  const size_t need = dib_picture_scratch(frame);
  if (need > s->scratch_size) {
    utilfree(s->scratch);
    s->scratch = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(need)));
    s->scratch_size = s->scratch ? need : 0;
    if (!s->scratch) return false;
  }
  ptrdiff_t pitch = 0;
  const uint8_t* top = dib_picture(dib, frame, s->scratch, &pitch);
  const int64_t row = gfile_row_bytes(frame.width, frame.picture_bits);
  uint8_t* out = gfile_frame_buffer(g, static_cast<uint64_t>(row) * static_cast<uint64_t>(frame.height));
  if (!out) return false;
  for (int32_t y = 0; y < frame.height; ++y) {
    std::memcpy(out + static_cast<size_t>(y) * static_cast<size_t>(row), top + y * pitch, static_cast<size_t>(row));
  }
  if (frame.bits <= 8 && dib_palette(dib, frame, g->source_palette)) *palette_changed = true;
  g->picture = out;
  g->picture_pitch = row;
  g->picture_width = frame.width;
  g->picture_height = frame.height;
  g->bits = frame.picture_bits;
  return true;
}

bool read_frame(GFILE* g, bool* palette_changed) {
  AviState* s = state(g);
  const LONG position = s->start + static_cast<LONG>(g->first_selected + g->frames_read);
  LONG bytes = 0;
  bool taken = false;
  const bool ran = gfile_guarded(g, GFILE_SITE_AVI_READ, [g, s, position, &bytes, &taken, palette_changed] {
    s->f->stream_read(s->stream, position, 1, nullptr, 0, &bytes, nullptr);
    const void* dib = s->f->frame_get(s->frames, position);
    taken = dib && take_frame(g, s, static_cast<const uint8_t*>(dib), palette_changed);
  });
  if (!ran || !taken) {
    gfile_blank_picture(g);
    return true;
  }
  g->bytes_read = static_cast<uint32_t>(bytes > 0 ? bytes : 0) + s->sound_per_frame;
  return true;
}

void nothing(GFILE*) {}

void close(GFILE* g) {
  AviState* s = state(g);
  guard_run([s] {
    if (s->frames) s->f->frame_close(s->frames);
    if (s->stream) s->f->stream_release(s->stream);
  });
  utilfree(s->scratch);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, nothing, close};

// Sound bytes per video frame of the file's first sound stream (0 when it has none or it is not PCM).
uint32_t sound_per_frame(const AviFunctions* f, const char* name, uint32_t frames, bool* has_sound) {
  PAVISTREAM audio = nullptr;
  if (f->stream_open(&audio, name, streamtypeAUDIO, 0, OF_READ, nullptr) != 0 || !audio) return 0;
  *has_sound = true;
  uint64_t result = 0;
  LONG size = 0;
  f->read_format(audio, f->stream_start(audio), nullptr, &size);
  if (size >= 16 && size <= 4096 && frames > 0) {
    uint8_t format[4096];
    if (f->read_format(audio, f->stream_start(audio), format, &size) == 0 && (format[0] | format[1] << 8) == WAVE_FORMAT_PCM) {
      const uint64_t channels = format[2] | format[3] << 8, bits = format[14] | format[15] << 8;
      const LONG length = f->stream_length(audio);
      result = static_cast<uint64_t>(length > 0 ? length : 0) * bits * channels / 8 / frames;
    }
  }
  f->stream_release(audio);
  return result > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(result);
}

}  // namespace

bool gfile_open_avi(GFILE* g, const char* name) {
  const AviFunctions* f = avi_functions();
  if (!f) return false;
  AviState* s = gfile_new_state<AviState>(GFILE_TYPE_AVI);
  if (!s) return false;
  s->f = f;
  AVISTREAMINFOA info{};
  bool opened = false;
  bool first = false;
  guard_run([&] {
    if (f->stream_open(&s->stream, name, streamtypeVIDEO, 0, OF_READ, nullptr) != 0) s->stream = nullptr;
    if (!s->stream) return;
    s->frames = f->frame_open(s->stream, nullptr);
    if (!s->frames) return;
    opened = f->stream_info(s->stream, &info, sizeof info) == 0;
    s->start = info.dwStart;
    bool changed = false;
    const void* dib = opened ? f->frame_get(s->frames, s->start) : nullptr;
    first = dib && take_frame(g, s, static_cast<const uint8_t*>(dib), &changed);
  });
  if (!opened || !first || info.dwLength == 0) {
    g->reader = s;
    close(g);
    g->reader = nullptr;
    g->picture = nullptr;
    return false;
  }
  gfile_accept(g, {GFILE_TYPE_AVI, "AVI", g->picture_width, g->picture_height, g->bits,
                   gfile_rate(info.dwRate, info.dwScale), info.dwLength},
               &kOps, s);
  g->picture = nullptr;
  bool has_sound = false;
  uint32_t per_frame = 0;
  guard_run([&] { per_frame = sound_per_frame(f, name, info.dwLength, &has_sound); });
  s->sound_per_frame = per_frame;
  g->has_sound = has_sound;
  return true;
}
