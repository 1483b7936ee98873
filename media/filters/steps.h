// The per-picture steps of the frame filters other than resampling: deinterlacing, the point filters
// (gamma, black threshold, levels, brightness), the 3×3 median and the ordered dither of smooth areas.
// Each reads a picture of any depth the row readers take and writes one of the same size into dest,
// pitch bytes apart: 32-bit pixels (dest and pitch then a multiple of 4), except the dither, which
// writes 24-bit ones. scratch holds
// FILTER_SCRATCH_ROWS × width words. The ...Reference functions are the plain twins of the fast ones,
// for tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/filters/picture.h"

enum { FILTER_SCRATCH_ROWS = 8 };

// Deinterlacing. The mode's low 3 bits choose the field kept: 2 the odd rows, any other nonzero value
// the even rows; 8 blends the kept rows with the other field. Rows between kept ones are their averages.
void FilterDeinterlace(const FilterPicture& src, int32_t mode, uint8_t* dest, ptrdiff_t pitch,
                       uint32_t* scratch);

// The point filters, in this order: gamma (when |gamma - 1| > 0.0001), black threshold (nonzero: a
// colour whose channels are all at most it becomes black), levels (nonzero, up to 128: stretch away
// that much at both ends), brightness (percent, when not 100). Alpha is kept.
struct FilterPointSettings {
  float gamma = 1.0f;
  int32_t black = 0;
  int32_t levels = 0;
  int32_t brightness = 100;
};
bool FilterPointActive(const FilterPointSettings& s);
void FilterPoint(const FilterPicture& src, const FilterPointSettings& s, uint8_t* dest, ptrdiff_t pitch,
                 uint32_t* scratch);
void FilterPointReference(const FilterPicture& src, const FilterPointSettings& s, uint8_t* dest,
                          ptrdiff_t pitch);

// 3×3 median of each channel (alpha included); the outermost rows and columns are copied.
void FilterMedian(const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch, uint32_t* scratch);
void FilterMedianReference(const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch);

// Ordered dither of smooth areas to 16 levels a channel, writing 24-bit pixels (blue, green, red): a
// pixel is dithered when its 3×3 neighbourhood is not dark (some channel reaches 32) and its summed
// channel ranges lie between 5 and 15. The outermost rows and columns are copied.
void FilterDither(const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch, uint32_t* scratch);
void FilterDitherReference(const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch);

// The dither's 64 thresholds.
extern const uint8_t kFilterDitherTable[64];
