// The separable resampler of the frame filters: corner-aligned scaling of a picture to 32-bit pixels of
// another size with the Mitchell (B = C = 1/3), triangle or box kernel, mirrored edges and normalised
// weights. One resampler serves one pair of sizes; its tables are made once, when it is created.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/filters/picture.h"

// Resampling kinds (the kind field of the graphics input).
enum { FILTER_CUBIC = 0, FILTER_TRIANGLE = 1, FILTER_BOX = 2 };

// The kernel of a kind at x, and its support (the kernel is 0 at and beyond it). Unknown kinds are cubic.
double FilterKernel(int32_t kind, double x);
double FilterSupport(int32_t kind);

// The contributions of one axis: for each of size destination positions, count taps, each a source
// index (0..source size - 1) and a weight; a position's weights add up to 1. Position i's taps are at
// i × room.
struct FilterTaps {
  int32_t size = 0;
  int32_t room = 0;
  const int32_t* count = nullptr;
  const int32_t* index = nullptr;
  const double* weight = nullptr;
};

struct FilterResampler;

// A resampler from sw × sh to dw × dh pixels (each at least 1), with all its tables and working rows;
// null when memory is short or a size is not positive. Applying it allocates nothing.
FilterResampler* FilterResamplerCreate(int32_t kind, int32_t sw, int32_t sh, int32_t dw, int32_t dh);
void FilterResamplerDestroy(FilterResampler* r);

// The sizes a resampler was made for.
void FilterResamplerSizes(const FilterResampler* r, int32_t* sw, int32_t* sh, int32_t* dw, int32_t* dh);

// The horizontal (axis 0) or vertical (axis 1) contributions.
FilterTaps FilterResamplerTaps(const FilterResampler* r, int axis);

// Scales src (of the resampler's source size, any depth the row readers take) into dest, dw × dh
// 32-bit pixels pitch bytes apart. Every channel, alpha included, is filtered; results are rounded to
// the nearest integer and clamped to 0..255. False (dest untouched) when src does not fit the resampler.
bool FilterResamplerApply(FilterResampler* r, const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch);

// The same, the plain way: a column at a time through a column buffer of doubles, reading each pixel
// through FilterReadPixel. Slow; the reference the fast path is tested against.
bool FilterResamplerApplyReference(const FilterResampler* r, const FilterPicture& src, uint8_t* dest,
                                   ptrdiff_t pitch);
