// VexilMatchPalette: makes a movie's decoder emit the indices of a caller palette.
#include "runtime/movie.h"
#include "runtime/palette.h"
#include "runtime/sound_seam.h"
#include "runtime/vexil.h"

// Public VEXIL_MATCH_* layout bits go to palette_match_core unchanged as its layout argument, so
// each must equal its VEXIL_PAL_* bit.
static_assert(VEXIL_MATCH_WORDS == VEXIL_PAL_WORDS && VEXIL_MATCH_BGR == VEXIL_PAL_BGR &&
                  VEXIL_MATCH_4BYTE == VEXIL_PAL_4BYTE && VEXIL_MATCH_SKIP1 == VEXIL_PAL_SKIP1,
              "public and internal palette layout bits must agree");

void VexilMatchPalette(VexilMovie* movie, const void* colours, uint32_t count, uint32_t layout,
                       uint32_t reserved_index) {
  if (!movie || !movie->trees) return;
  // Sound is serviced before and after the matching work, as frame decoding does.
  sound_service();
  // Both movie flags are narrowed to bytes that palette_match_core reads and may change through
  // pointers; the results are stored back after the call.
  uint8_t known = movie->used_colours_known ? 1 : 0;
  uint8_t active = movie->match_active ? 1 : 0;
  palette_match_core(movie->trees, movie->palette, static_cast<const uint8_t*>(colours), count, layout,
                     reserved_index, movie->used_colours, &known, &active);
  movie->used_colours_known = known;
  movie->match_active = active;
  sound_service();
}
