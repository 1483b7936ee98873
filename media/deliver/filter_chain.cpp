// The frame filters of a graphics input: the handle's current picture through the filter chain.
#include "media/deliver/filter_chain.h"

#include "media/filters/chain.h"
#include "media/input/readers.h"

FilterPicture gfile_current_picture(const GFILE* g) {
  FilterPicture p;
  p.top = g->picture;
  p.pitch = g->picture_pitch;
  p.width = g->picture_width;
  p.height = g->picture_height;
  p.bits = g->bits;
  p.palette = g->source_palette;
  return p;
}

// Without a picture nothing runs; the chain is made on first use and kept until
// gfile_filter_release.
void gfile_filter_chain(GFILE* g, const GFileFilters& f) {
  if (!g->picture) return;
  if (!g->filter_chain) g->filter_chain = FilterChainCreate();
  FilterChainSettings s;
  s.scaled_width = g->scaled_width;
  s.scaled_height = g->scaled_height;
  s.kind = g->resample_kind;
  s.deinterlace = g->deinterlace;
  s.dither = g->dither;
  s.input_frames = g->frame_count;
  s.median = f.median;
  s.soften = static_cast<uint32_t>(f.soften);
  s.levels = f.levels;
  s.brightness = f.brightness;
  s.gamma = f.gamma;
  s.black = f.black;
  s.callback = g->callback;
  FilterPicture out;
  // If FilterChainCreate gave null, FilterChainBlack makes the output from the settings alone.
  const int result =
      g->filter_chain ? FilterChainRun(g->filter_chain, gfile_current_picture(g), s, &out) : FilterChainBlack(s, &out);
  // A source the chain rejects is delivered as read, fields untouched.
  if (result == FILTER_CHAIN_BAD_SOURCE) return;
  // The blank picture replaces the source, and the handle's fields are left as gfile_blank_picture
  // set them.
  if (result == FILTER_CHAIN_NO_MEMORY) {  // beyond any size the input opens; keeps the source black
    gfile_blank_picture(g);
    return;
  }
  // Success: the handle now points into the chain's work buffer, with its size and depth.
  g->picture = out.top;
  g->picture_pitch = out.pitch;
  g->picture_width = out.width;
  g->picture_height = out.height;
  g->bits = out.bits;
}

void gfile_filter_release(GFILE* g) {
  FilterChainDestroy(g->filter_chain);
  g->filter_chain = nullptr;
}
