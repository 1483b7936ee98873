// Opening a movie: header, frame tables, trees, buffering decision.
#include "runtime/vexil.h"

VexilMovie* VexilOpen(const void*, uint32_t, uint32_t) { return nullptr; }
void VexilClose(VexilMovie*) {}
