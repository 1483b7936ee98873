// Flic output: 8-bit frames through the flic writer, at the frame width rounded up to even (the odd
// width's extra column repeats the last pixel), rows taken at the caller's pitch.
#include <climits>
#include <cstring>

#include "media/output/writers.h"
#include "util/filenames.h"
#include "util/utilmalloc.h"

namespace {

const char* const kFlicError = "Error creating the output flic.";

int32_t even_width(const OGFILE* o) { return (o->width + 1) & ~1; }

// Minus the frame period in 10 microsecond units, as the flic writer takes it (at least 1 unit).
int32_t flic_rate(const OGFILE* o) {
  const int64_t period = 100000LL * o->rate_den / o->rate_num;
  if (period < 1) return -1;
  return period > INT32_MAX ? -INT32_MAX : static_cast<int32_t>(-period);
}

}  // namespace

bool og_flic_create(OGFILE* o, const char* name, uint32_t flags) {
  // The flic writer adds ".flc" to a name without extension: the question is about that name.
  char written[OGFILE_NAME_SIZE];
  const size_t n = std::strlen(name);
  const bool add = HasExtension(name) == nullptr;
  if (n + (add ? 4 : 0) >= sizeof written) {
    og_say(o, ZLT_MSG_ERROR, "The output file name is too long.");
    return false;
  }
  std::memcpy(written, name, n + 1);
  if (add) std::memcpy(written + n, ".flc", 5);
  if (!og_may_write(o, written, flags)) return false;
  const int32_t w = even_width(o);
  if (w > UINT16_MAX || o->height > UINT16_MAX ||
      !(o->flic = ZLTOFlicCreate(written, static_cast<uint16_t>(w), static_cast<uint16_t>(o->height), flic_rate(o)))) {
    og_say(o, ZLT_MSG_ERROR, kFlicError);
    return false;
  }
  if (w != o->width || o->pitch != o->width) {
    o->flic_frame = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(w) * static_cast<uint32_t>(o->height)));
    if (!o->flic_frame) {
      ZLTOFlicClose(o->flic);
      ZLTFileErase(written);
      o->flic = nullptr;
      og_say(o, ZLT_MSG_ERROR, "Out of memory.");
      return false;
    }
  }
  og_copy_name(o->name, sizeof o->name, written);
  og_copy_name(o->description, sizeof o->description, written);
  return true;
}

void og_flic_put(OGFILE* o, const void* pixels, const uint8_t* palette) {
  const uint8_t* frame = static_cast<const uint8_t*>(pixels);
  if (o->flic_frame) {
    const int32_t w = even_width(o);
    for (int32_t y = 0; y < o->height; ++y) {
      const uint8_t* src = frame + static_cast<size_t>(y) * static_cast<size_t>(o->pitch);
      uint8_t* dst = o->flic_frame + static_cast<size_t>(y) * static_cast<size_t>(w);
      std::memcpy(dst, src, static_cast<size_t>(o->width));
      if (w != o->width) dst[o->width] = src[o->width - 1];
    }
    frame = o->flic_frame;
  }
  if (!ZLTOFlicPutNext(o->flic, frame, palette) || o->flic->error) o->error = 1;
  o->total = ZLTFileSize(o->flic->file);
  ++o->frames;
}

uint64_t og_flic_close(OGFILE* o) {
  const uint64_t size = ZLTOFlicClose(o->flic);
  o->flic = nullptr;
  utilfree(o->flic_frame);
  o->flic_frame = nullptr;
  return size;
}
