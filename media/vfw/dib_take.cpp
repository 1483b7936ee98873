// Packed bitmaps taken into a graphics input's frame buffer.
#include "media/vfw/dib_take.h"

#include <cstring>

#include "media/input/readers.h"
#include "media/vfw/dib.h"
#include "util/utilmalloc.h"

bool gfile_take_dib(GFILE* g, const uint8_t* dib, size_t available, DibScratch* scratch, bool* palette_changed) {
  DibFrame frame;
  if (!dib_parse(dib, available, &frame)) return false;
  const size_t need = dib_picture_scratch(frame);
  if (need > scratch->size) {
    utilfree(scratch->bytes);
    scratch->bytes = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(need)));
    scratch->size = scratch->bytes ? need : 0;
    if (!scratch->bytes) return false;
  }
  ptrdiff_t pitch = 0;
  const uint8_t* top = dib_picture(dib, frame, scratch->bytes, &pitch);
  const int64_t row = gfile_row_bytes(frame.width, frame.picture_bits);
  uint8_t* out = gfile_frame_buffer(g, static_cast<uint64_t>(row) * static_cast<uint64_t>(frame.height));
  if (!out) return false;
  // The pixels of each row; converted rows (1 and 4 bits, 5-6-5) are not padded, so the padding of the
  // frame buffer's rows is not read from them.
  const size_t pixels = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.picture_bits / 8);
  for (int32_t y = 0; y < frame.height; ++y) {
    std::memcpy(out + static_cast<size_t>(y) * static_cast<size_t>(row), top + y * pitch, pixels);
  }
  if (frame.bits <= 8 && dib_palette(dib, frame, g->source_palette)) *palette_changed = true;
  g->picture = out;
  g->picture_pitch = row;
  g->picture_width = frame.width;
  g->picture_height = frame.height;
  g->bits = frame.picture_bits;
  return true;
}

void gfile_free_dib_scratch(DibScratch* scratch) {
  utilfree(scratch->bytes);
  scratch->bytes = nullptr;
  scratch->size = 0;
}
