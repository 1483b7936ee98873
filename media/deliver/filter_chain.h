// The seam between frame delivery and the frame filters (resampling, deinterlacing, gamma, black
// threshold, levels, brightness, median, smooth-area dither).
//
// gfile_filter_chain receives the source picture just read (g->picture, picture_pitch, picture_width,
// picture_height, bits, and source_palette for 8 bits) and leaves the picture to deliver in the same
// fields: either untouched, or a 32- or 24-bit picture of the scaled size (g->scaled_width ×
// g->scaled_height) in one of the work buffers of the handle's filter chain (g->filter_chain, made on
// the first call and kept). It reads the handle's resampling kind, deinterlace mode, dither choice and
// frame count. When memory runs short the picture is a black one of the scaled size, with a warning
// (once per handle) through the handle's callback. gfile_filter_release frees what the filters made for
// the handle (called by GFileClose). Implemented in filter_chain.cpp over media/filters/chain.h.
#pragma once

#include "media/deliver/frame.h"
#include "media/filters/picture.h"
#include "media/input/gfile.h"

void gfile_filter_chain(GFILE* g, const GFileFilters& filters);
void gfile_filter_release(GFILE* g);

// The handle's current picture as the frame filters and the palette analysis read it.
FilterPicture gfile_current_picture(const GFILE* g);
