// Raw frame files ("RAWB") as a graphics input: a 20-byte header (magic, frame count, width, height,
// rate code), then records: tag 0 and a 768-byte palette (another tag follows), tag 1 and width × height
// pixels, any other tag keeping the previous pixels. The end of the file ends the records: a truncated
// file keeps its last picture.
#include <cstring>

#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

constexpr uint32_t kHeaderSize = 20;
constexpr int32_t kMaxSide = 16384;

struct RawState : GFileReaderState {
  ZLTFILE* file;
  uint8_t* pixels;  // width × height, made on the first read
};

RawState* state(GFILE* g) { return static_cast<RawState*>(g->reader); }

// Reads one frame's records; the pixels keep what they hold when the frame brings none.
void read_records(GFILE* g, RawState* s, bool* palette_changed) {
  const uint32_t size = static_cast<uint32_t>(g->source_width) * static_cast<uint32_t>(g->source_height);
  const uint64_t start = ZLTFileGetPos(s->file);
  while (!ZLTFileAtEnd(s->file)) {
    const uint32_t tag = ZLTFileGet32(s->file);
    if (tag == 0) {
      uint8_t palette[768] = {};
      ZLTFileGet(s->file, palette, sizeof palette);
      if (std::memcmp(palette, g->source_palette, sizeof palette) != 0) {
        std::memcpy(g->source_palette, palette, sizeof palette);
        *palette_changed = true;
      }
      continue;
    }
    if (tag == 1) ZLTFileGet(s->file, s->pixels, size);
    break;
  }
  const uint64_t end = ZLTFileGetPos(s->file);
  g->bytes_read = static_cast<uint32_t>(end - start);
}

bool read_frame(GFILE* g, bool* palette_changed) {
  RawState* s = state(g);
  if (!s->pixels) {
    s->pixels = gfile_frame_buffer(g, static_cast<uint64_t>(g->source_width) * static_cast<uint64_t>(g->source_height));
    if (!s->pixels) {
      gfile_blank_picture(g);
      return true;
    }
  }
  if (!g->started) {
    for (uint32_t i = 0; i < g->first_selected && !ZLTFileAtEnd(s->file); ++i) read_records(g, s, palette_changed);
  }
  read_records(g, s, palette_changed);
  g->picture = s->pixels;
  g->picture_pitch = g->source_width;
  g->picture_width = g->source_width;
  g->picture_height = g->source_height;
  g->bits = 8;
  return true;
}

void reset(GFILE* g) { ZLTFileSetPos(state(g)->file, kHeaderSize); }

void close(GFILE* g) {
  RawState* s = state(g);
  ZLTFileClose(s->file);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, reset, close};

}  // namespace

bool gfile_open_raw(GFILE* g, const char* name) {
  ZLTFILE* f = ZLTFileOpen(65536, name, ZLTFILE_READ);
  if (!f) return false;
  uint8_t magic[4] = {};
  ZLTFileGet(f, magic, 4);
  const uint32_t frames = ZLTFileGet32(f);
  const uint32_t width = ZLTFileGet32(f), height = ZLTFileGet32(f);
  const int32_t code = static_cast<int32_t>(ZLTFileGet32(f));
  RawState* s = nullptr;
  if (std::memcmp(magic, "RAWB", 4) == 0 && ZLTFileGetPos(f) == kHeaderSize && frames > 0 && width > 0 &&
      height > 0 && width <= kMaxSide && height <= kMaxSide && gfile_size_ok(width, height)) {
    s = gfile_new_state<RawState>(GFILE_TYPE_RAW);
  }
  if (!s) {
    ZLTFileClose(f);
    return false;
  }
  s->file = f;
  gfile_accept(g, {GFILE_TYPE_RAW, "", static_cast<int32_t>(width), static_cast<int32_t>(height), 8,
                   gfile_rate_from_period(code, false), frames},
               &kOps, s);
  return true;
}
