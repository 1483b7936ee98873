// The arithmetic of the graphics input: frame selection, the scaled size, placement on the canvas, frame
// rates and the output frame count. Plain functions on numbers; no state.
#pragma once

#include <cstdint>

#include "media/input/gfile.h"

// Largest picture side and area (pixels, rows rounded up to 4) any buffer of the graphics input holds.
constexpr int32_t GFILE_MAX_SIDE = 32768;
constexpr uint64_t GFILE_MAX_AREA = uint64_t{1} << 28;

// Whether a picture of w × h pixels may be made: each side 1..GFILE_MAX_SIDE and the area with rows
// rounded up to 4 pixels at most GFILE_MAX_AREA.
bool gfile_size_ok(int64_t w, int64_t h);

// Start s (0: 1) and end e (0: all) over n source frames: both clipped to n, e raised to s. The first
// selected index (0-based) and the selected count.
struct GFileSelection {
  uint32_t first, count;
};
GFileSelection gfile_select(uint32_t start, uint32_t end, uint32_t n);

// The scaled size from the width and height arguments (0: source; -1: from the other by the aspect
// ratio, or the source on both; -2..-1000: that many times; below -1000: (-value - 1000) per mille),
// then halved by GFILE_HALVE_WIDTH / GFILE_HALVE_HEIGHT, 0 becoming 1. False when the result is not a
// size gfile_size_ok accepts.
bool gfile_scaled_size(int32_t width_arg, int32_t height_arg, int32_t source_w, int32_t source_h, uint32_t flags,
                       int32_t* w, int32_t* h);

// Placement of one axis: picture position p (x or y) on a canvas of extent k, picture extent n.
struct GFileAxis {
  int32_t pic, visible, uncovered, dest;
};
GFileAxis gfile_place_axis(int32_t p, int32_t k, int32_t n);
// The placement of a w × h picture on the handle's canvas at its requested x and y.
void gfile_place(GFILE* g, int32_t w, int32_t h);

// A frame rate as a fraction.
struct GFileRate {
  uint32_t num, den;
};
// The rate given none can be worked out from the file (a period of 0): 15 frames per second.
constexpr GFileRate GFILE_DEFAULT_RATE = {15, 1};
// Lowest terms (GCDNums); a zero part gives GFILE_DEFAULT_RATE.
GFileRate gfile_rate(uint32_t num, uint32_t den);
// A period code: positive_ms true (flics, Vexilor headers): c > 0 milliseconds, c < 0 minus 10 µs units;
// false (raw frame files): c > 0 10 µs units, c < 0 minus milliseconds. 0: GFILE_DEFAULT_RATE.
GFileRate gfile_rate_from_period(int32_t code, bool positive_ms);

// Sets the handle's timing and output rates, output count and period from its file rate, rate
// arguments and selected frame count.
void gfile_set_rates(GFILE* g);

// Source frames that must have been read for output frame k: floor(k × a × e / (b × d)) + 1.
uint64_t gfile_sources_for_output(const GFILE* g, uint64_t k);
// Source index i in output frames: i × d × b / (a × e), truncated.
uint64_t gfile_output_of_source(const GFILE* g, uint64_t i);
