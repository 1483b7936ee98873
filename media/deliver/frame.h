// Producing a graphics input's next picture: stepping from the source's rate to the output rate,
// reading source frames with the reader of the input's type and running them through the frame
// filters. GFileGet builds on it, and so does the palette analysis (GFileBestPalette), which reads its
// palette source the same way.
#pragma once

#include <cstdint>

#include "media/input/gfile.h"

// The filter arguments of GFileGet.
struct GFileFilters {
  int32_t median;      // nonzero: 3×3 median
  int32_t soften;      // low 16 bits horizontal, high 16 bits vertical, in 1/256 percent
  int32_t levels;      // 0..128
  int32_t brightness;  // percent, 100 = unchanged
  float gamma;         // 1.0 = unchanged
  int32_t black;       // black threshold, 0 = off
};
constexpr GFileFilters GFILE_NEUTRAL_FILTERS = {0, 0, 0, 100, 1.0f, 0};

// Makes the handle's next output frame's picture current: on the first call after open or reset one
// source frame is read; later calls read source frames while the source is not at its end and fewer
// than floor(k × a × e / (b × d)) + 1 have been read (k the output frame, a/b the timing rate, d/e the
// output rate), and deliver the previous picture again when none is needed. The picture is then
// placed (g->place) and g->out_done counts the frame; g->at_end is set with the last one.
// *palette_changed is set when a frame read brought a new source palette. False, with g->cancelled set
// and nothing counted, when the callback asked to stop.
bool gfile_next_frame(GFILE* g, const GFileFilters& filters, bool* palette_changed);
