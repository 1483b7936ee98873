// RLA still images as a graphics input: the file is read into memory at open and decoded on the first
// read into a 32-bit picture as wide as the picture and its panels.
#include <cstring>

#include "media/deliver/guarded_sites.h"
#include "media/input/readers.h"
#include "media/input/rla.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

// Largest RLA file read.
constexpr uint64_t kMaxFile = uint64_t{1} << 29;

// Holds the whole file image (header included) from open, its parsed header and the decoded
// picture.
struct RlaState : GFileReaderState {
  uint8_t* data;
  uint32_t size;
  RlaInfo info;
  uint8_t* pixels;  // total_width × 4 bytes per row
};

RlaState* state(GFILE* g) { return static_cast<RlaState*>(g->reader); }

// Decodes once, on the first read; every later read hands back the same picture. Pitch example:
// width 100 with Z and U panels gives total_width 400, 1600 bytes per row.
bool read_frame(GFILE* g, bool*) {
  RlaState* s = state(g);
  const int64_t pitch = int64_t{s->info.total_width} * 4;
  if (!s->pixels) {
    s->pixels = gfile_frame_buffer(g, static_cast<uint64_t>(pitch) * static_cast<uint64_t>(s->info.height));
    // Without a buffer the frame is blank and pixels stay null, so the next read tries again.
    if (!s->pixels) {
      gfile_blank_picture(g);
      return true;
    }
    uint8_t* dest = s->pixels;
    // The count of whole rows is dropped: damaged rows keep what the buffer held.
    gfile_guarded(g, GFILE_SITE_RLA_DECODE, [s, dest, pitch] { rla_decode(s->data, s->size, s->info, dest, pitch); });
  }
  g->picture = s->pixels;
  g->picture_pitch = pitch;
  g->picture_width = s->info.total_width;
  g->picture_height = s->info.height;
  g->bits = 32;
  g->bytes_read = s->size;
  return true;
}

void nothing(GFILE*) {}

void close(GFILE* g) {
  RlaState* s = state(g);
  utilfree(s->data);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, nothing, close};

}  // namespace

// The size limit keeps the 32-bit casts exact; the header is read and checked before the whole
// file is allocated, and every failure closes the file and returns false without touching the
// handle.
bool gfile_open_rla(GFILE* g, const char* name) {
  ZLTFILE* f = ZLTFileOpen(0, name, ZLTFILE_READ);
  if (!f) return false;
  const uint64_t size = ZLTFileSize(f);
  uint8_t header[RLA_HEADER_SIZE];
  RlaInfo info{};
  uint8_t* data = nullptr;
  if (size <= kMaxFile && ZLTFileGet(f, header, sizeof header) == sizeof header && rla_parse(header, size, &info)) {
    data = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(size)));
  }
  if (data) {
    std::memcpy(data, header, sizeof header);
    // Not negative: rla_parse refuses files shorter than the header.
    const uint32_t rest = static_cast<uint32_t>(size - sizeof header);
    if (ZLTFileGet(f, data + sizeof header, rest) != rest) {
      utilfree(data);
      data = nullptr;
    }
  }
  ZLTFileClose(f);
  RlaState* s = data ? gfile_new_state<RlaState>(GFILE_TYPE_RLA) : nullptr;
  if (!s) {
    utilfree(data);
    return false;
  }
  s->data = data;
  s->size = static_cast<uint32_t>(size);
  s->info = info;
  gfile_accept(g, {GFILE_TYPE_RLA, "RLA still image", info.total_width, info.height, 32, GFILE_DEFAULT_RATE, 1}, &kOps,
               s);
  g->has_alpha = 1;
  g->file_size = size;
  return true;
}
