// The ZLTFlic family: opening a flic, stepping frame by frame with the pass wrapping after the last
// frame, and moving to a frame by replaying.
#include "util/flic_read.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/byteorder.h"
#include "util/flic_chunks.h"
#include "util/flic_format.h"
#include "util/utilmalloc.h"

namespace {

constexpr int32_t kReadBuffer = 64000;
// Frame period when the file gives none (or a nonsensical FLC one): 200 ms.
constexpr uint32_t kDefaultMilliseconds = 200;

ZLTFILE* open_named(const char* name, const char* extension) {
  char full[FLIC_NAME_SIZE];
  if (!flic_name_with_default(name, extension, full)) return nullptr;
  return ZLTFileOpen(kReadBuffer, full, ZLTFILE_READ);
}

uint32_t round4(uint32_t v) { return (v + 3) & ~3u; }

// Frame period in 10 us units, negated. FLC: milliseconds, an out-of-range speed replaced by the
// default, and the exact-period field taken when it is negative and agrees with the speed.
int32_t flc_rate(uint32_t speed, int32_t exact) {
  if (speed == 0 || speed > 30000) speed = kDefaultMilliseconds;
  if (exact < 0 && static_cast<uint32_t>(exact / -100) == speed) return exact;
  return -static_cast<int32_t>(speed * 100);
}

// FLI: 1/70 s units, rounded down; products in 64 bits; periods beyond the field's range are clamped.
int32_t fli_rate(uint32_t speed) {
  if (speed == 0) return -static_cast<int32_t>(kDefaultMilliseconds * 100);
  uint64_t period = static_cast<uint64_t>(speed) * 100000 / 70;
  return -static_cast<int32_t>(std::min<uint64_t>(period, INT32_MAX));
}

bool read_header(ZLTFLIC* f) {
  uint8_t h[FLIC_HEADER_SIZE];
  if (ZLTFileGet(f->file, h, sizeof h) != sizeof h) return false;
  uint16_t magic = load_le16(h + FLIC_AT_MAGIC);
  if (magic != FLIC_MAGIC_FLI && magic != FLIC_MAGIC_FLC) return false;
  uint32_t width = load_le16(h + FLIC_AT_WIDTH);
  uint32_t height = load_le16(h + FLIC_AT_HEIGHT);
  if (width == 0 || width > FLIC_MAX_SIZE || height == 0 || height > FLIC_MAX_SIZE) return false;
  f->file_length = ZLTFileSize(f->file);
  uint32_t speed = load_le32(h + FLIC_AT_SPEED);
  if (magic == FLIC_MAGIC_FLC) {
    if (load_le16(h + FLIC_AT_DEPTH) != 8) return false;
    f->frame_rate = flc_rate(speed, static_cast<int32_t>(load_le32(h + FLIC_AT_EXACT_PERIOD)));
    uint32_t first = load_le32(h + FLIC_AT_FIRST_FRAME);
    f->first_frame_offset = first < FLIC_HEADER_SIZE || first >= f->file_length ? FLIC_HEADER_SIZE : first;
  } else {
    f->frame_rate = fli_rate(speed);
    f->first_frame_offset = FLIC_HEADER_SIZE;
  }
  f->file_size = load_le32(h + FLIC_AT_FILE_SIZE);
  f->frame_count = load_le16(h + FLIC_AT_FRAME_COUNT);
  f->width = width;
  f->height = height;
  f->stride = round4(width);
  f->padded_height = round4(height);
  return true;
}

void rewind(ZLTFLIC* f) {
  f->frames_decoded = 0;
  ZLTFileSetPos(f->file, f->first_frame_offset);
}

// A frame's data buffer, grown when a larger frame comes. Null when memory runs out.
uint8_t* frame_data(ZLTFLIC* f, uint32_t size) {
  if (size > f->data_capacity) {
    utilfree(f->data);
    f->data = static_cast<uint8_t*>(utilmalloc(size));
    f->data_capacity = f->data ? size : 0;
  }
  return f->data;
}

}  // namespace

extern "C" {

ZLTFLIC* VEXIL_API ZLTFlicOpen(const char* name) {
  if (!name) return nullptr;
  auto* f = static_cast<ZLTFLIC*>(utilmalloc(sizeof(ZLTFLIC)));
  if (!f) return nullptr;
  std::memset(f, 0, sizeof *f);
  f->file = open_named(name, ".flc");
  if (!f->file) f->file = open_named(name, ".fli");
  if (!f->file || !read_header(f)) {
    ZLTFlicClose(f);
    return nullptr;
  }
  rewind(f);
  return f;
}

void VEXIL_API ZLTFlicClose(ZLTFLIC* f) {
  if (!f) return;
  ZLTFileClose(f->file);
  utilfree(f->data);
  utilfree(f);
}

uint8_t VEXIL_API ZLTFlicGetNext(ZLTFLIC* f, uint8_t* frame) {
  if (!f || !f->file || !frame) return 0;
  f->damaged = 0;
  if (f->frames_decoded >= f->frame_count) rewind(f);
  if (f->frames_decoded == 0) std::memset(frame, 0, static_cast<size_t>(f->stride) * f->padded_height);

  uint64_t at = ZLTFileGetPos(f->file);
  uint8_t h[FLIC_FRAME_HEADER_SIZE];
  uint32_t size = 0;
  if (ZLTFileGet(f->file, h, sizeof h) == sizeof h) size = load_le32(h);
  if (size < FLIC_FRAME_HEADER_SIZE) {
    // The pass ends here; the next call starts over.
    f->frames_decoded = f->frame_count;
    f->damaged = 1;
    return 1;
  }
  // Data beyond the end of the file is not there to read: the frame is decoded as far as it goes.
  uint64_t end = at + FLIC_FRAME_HEADER_SIZE;
  uint64_t left = f->file_length > end ? f->file_length - end : 0;
  uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(size - FLIC_FRAME_HEADER_SIZE, left));
  uint8_t result = 1;
  uint32_t got = 0;
  if (want > 0) {
    uint8_t* data = frame_data(f, want);
    if (data) {
      got = ZLTFileGet(f->file, data, want);
      FlicCanvas canvas{frame, f->stride, f->width, f->height};
      bool damaged = false;
      if (flic_decode_frame(data, got, load_le16(h + 6), canvas, f->palette, &damaged)) result = 2;
      f->damaged = damaged;
    } else {
      ZLTFileSetPos(f->file, end + want);
    }
  }
  f->frame_data_size = got;
  ++f->frames_decoded;
  return result;
}

uint8_t VEXIL_API ZLTFlicGoto(ZLTFLIC* f, uint32_t frame_number, uint8_t* frame) {
  if (!f || !f->file || !frame) return 0;
  uint32_t target = std::min(frame_number, f->frame_count);
  if (f->frames_decoded >= target) rewind(f);
  uint8_t result = 1;
  while (f->frames_decoded != target) {
    if (ZLTFlicGetNext(f, frame) == 2) result = 2;
    // Stepping from below the target lands on it, unless the pass ended early (a damaged file): then the
    // target cannot be reached, and going on would wrap round forever.
    if (f->frames_decoded > target) return 0;
  }
  return result;
}

uint8_t* VEXIL_API ZLTFlicGetPalette(ZLTFLIC* f) { return f ? f->palette : nullptr; }

const char* VEXIL_API ZLTFlicGetName(ZLTFLIC* f, char* dest) {
  return f && f->file ? ZLTFileGetName(f->file, dest) : nullptr;
}

}  // extern "C"
