// The frame filter chain of the graphics input: resampling to the scaled size (with the soften step's
// shrink and re-expand), deinterlacing, gamma, black threshold, levels, brightness, median and the
// dither of smooth areas, in that order, each step optional. Portable; used for delivered frames and for
// the frames analysed for a palette alike, so palettes are made from the pictures that are shown.
#pragma once

#include <cstdint>

#include "media/filters/picture.h"
#include "media/message.h"

// What one run of the chain needs to know.
struct FilterChainSettings {
  // From the handle.
  int32_t scaled_width = 0, scaled_height = 0;  // the size frames are resampled to (at least 1)
  int32_t kind = 0;         // resampling kernel: FILTER_CUBIC, FILTER_TRIANGLE or FILTER_BOX
  int32_t deinterlace = 0;  // low 3 bits: 2 keeps the odd rows, other nonzero values the even rows;
                            // 8: blend the fields (alone: soften vertically by at least 50 %)
  int32_t dither = 0;       // smooth-area dither: 0 automatic, 1 always, 2 never
  uint32_t input_frames = 0;  // frames of the input; the automatic dither needs at least 10
  // The filter arguments of a frame.
  int32_t median = 0;       // nonzero: 3×3 median
  uint32_t soften = 0;      // low 16 bits horizontal, high 16 bits vertical, 1/256 %; 25600 = 100 %
  int32_t levels = 0;       // 0..128
  int32_t brightness = 100; // percent
  float gamma = 1.0f;
  int32_t black = 0;        // black threshold, 0 = off
  ZLTMessageFn callback = nullptr;  // receives the warning when memory runs short (once per chain)
};

// Results of a run.
enum {
  FILTER_CHAIN_OK = 0,        // *out is the filtered picture (the source itself when no step ran)
  FILTER_CHAIN_BLANK = 1,     // memory ran short: *out is a black 32-bit picture of the scaled size
                              // (one black row repeated: its pitch is 0)
  FILTER_CHAIN_NO_MEMORY = 2, // not even a black row could be had (wider than 32768): out->top is null
  FILTER_CHAIN_BAD_SOURCE = 3 // the source's depth or size is unusable: *out is the source
};

struct FilterChain;

// A chain with no buffers yet; null when memory is short. Buffers and resamplers are made on first use
// and kept, and remade only when sizes change.
FilterChain* FilterChainCreate();
void FilterChainDestroy(FilterChain* chain);

// A black picture of the scaled size made of one shared black row (pitch 0), for when not even a chain
// could be made: FILTER_CHAIN_BLANK, or FILTER_CHAIN_NO_MEMORY (out->top null) above 32768 pixels wide.
int FilterChainBlack(const FilterChainSettings& s, FilterPicture* out);

// Runs the chain on src. The picture in *out stays valid until the next run or destroy.
int FilterChainRun(FilterChain* chain, const FilterPicture& src, const FilterChainSettings& s,
                   FilterPicture* out);

// The resampling stages a run with these sizes uses: stage 1 from (sw, sh) to (w1, h1) and stage 2 from
// there to the scaled size; a stage whose sizes are equal is absent (its sizes are 0). Exposed for tests.
struct FilterStagePlan {
  int32_t w1 = 0, h1 = 0;  // stage 1's destination, 0 when there is no stage 1
  int32_t w2 = 0, h2 = 0;  // stage 2's destination, 0 when there is no stage 2
};
FilterStagePlan FilterPlanStages(int32_t sw, int32_t sh, const FilterChainSettings& s);
