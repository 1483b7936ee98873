// Sound files as a graphics input ("Sound-only"): a 4 × 4 black picture for as many frames at 15 frames
// per second as the sound lasts. Whatever the sound input opens is a sound-only input; the sound itself
// is read through the sound input by whoever wants it.
#include <cstring>

#include "media/input/readers.h"
#include "media/sound/sfile.h"
#include "platform/platform.h"

namespace {

// Sound-only pictures are this small, black and 8-bit.
uint8_t g_black[16];

bool read_frame(GFILE* g, bool*) {
  g->picture = g_black;
  g->picture_pitch = 4;
  g->picture_width = 4;
  g->picture_height = 4;
  g->bits = 8;
  g->bytes_read = 0;
  return true;
}

void nothing(GFILE*) {}

const GFileReaderOps kOps = {read_frame, nothing, nothing};

}  // namespace

bool gfile_open_wav_check(const char* name) {
  PlatFile f = plat_file_open_read(name);
  if (f == PLAT_INVALID_FILE) return false;
  uint8_t head[12] = {};
  const bool wave = plat_file_read(f, head, sizeof head) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
                    std::memcmp(head + 8, "WAVE", 4) == 0;
  plat_file_close(f);
  return wave;
}

// Describes a sound of total_bytes at bytes_per_second as a sound-only input.
bool gfile_accept_sound(GFILE* g, uint64_t total_bytes, uint32_t bytes_per_second) {
  if (bytes_per_second == 0) return false;
  const uint64_t frames = total_bytes * 15 / bytes_per_second + 1;
  gfile_accept(g, {GFILE_TYPE_SOUND, "Sound-only", 4, 4, 8, GFILE_DEFAULT_RATE,
                   frames > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frames)},
               &kOps, nullptr);
  g->has_sound = 1;
  return true;
}

bool gfile_open_sound(GFILE* g, const char* name) {
  // No callback: a file this row refuses is not an error of the sound input's.
  SFILE* s = SFileOpen(name, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  if (!s) return false;
  // A list counts its bytes in its output format, every other kind in its source's.
  const uint64_t total = s->total_bytes;
  const uint32_t bytes_per_second = s->kind == SFILE_KIND_LIST ? s->rate * s->block : s->src_rate * s->src_block;
  SFileClose(s);
  return gfile_accept_sound(g, total, bytes_per_second);
}
