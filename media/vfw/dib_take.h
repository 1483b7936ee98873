// A decoded frame handed out as a packed bitmap (by Video for Windows or the DirectShow reader) taken
// into a graphics input's frame buffer as its current picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/input/gfile.h"

// Conversion space for depths the delivery does not take (see dib_picture); grown as needed.
struct DibScratch {
  uint8_t* bytes;
  size_t size;
};

// Copies the bitmap (of which available bytes may be read) into the handle's frame buffer as a top-down
// picture (picture, pitch, size and bits) and its colour table into the source palette, setting
// *palette_changed when that changed. False when it is not a bitmap the delivery takes or memory runs
// short.
bool gfile_take_dib(GFILE* g, const uint8_t* dib, size_t available, DibScratch* scratch, bool* palette_changed);
void gfile_free_dib_scratch(DibScratch* scratch);
