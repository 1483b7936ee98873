// PLACEHOLDER, to delete when runtime/blocks.cpp and runtime/changed_rects.cpp are merged: stand-ins for
// the video decoder and the changed-rectangle iterator so that frame stepping links without them.
#include "runtime/movie.h"

bool blocks_decode(VexilMovie*) { return true; }
void changed_rects_arm(VexilMovie*) {}
