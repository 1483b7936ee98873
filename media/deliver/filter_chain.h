// The seam between frame delivery and the frame filters (resampling, deinterlacing, gamma, black
// threshold, levels, brightness, median, smooth-area dither).
//
// gfile_filter_chain receives the source picture just read (g->picture, picture_pitch, picture_width,
// picture_height, bits, and source_palette for 8 bits) and leaves the picture to deliver in the same
// fields: either untouched, or a 32- or 24-bit picture of the scaled size (g->scaled_width ×
// g->scaled_height) in one of the handle's work buffers (g->work[], g->work_current), which the filters
// make and keep. It reads the handle's resampling kind, deinterlace mode, dither choice and frame
// count, and may create, keep or replace the resamplers in g->resampler[]. gfile_filter_release frees
// what the filters made for the handle (called by GFileClose).
//
// The stand-in in filter_chain_standin.cpp only resizes (nearest pixel) when the picture and the
// scaled size differ and applies no filter; the frame-filter family replaces that file.
#pragma once

#include "media/deliver/frame.h"
#include "media/input/gfile.h"

void gfile_filter_chain(GFILE* g, const GFileFilters& filters);
void gfile_filter_release(GFILE* g);
