// Movies embedded in programs, on systems that cannot load Windows programs as data: none are found.
#include "media/input/exe_resource.h"

bool exe_find_movie_offset(const char*, uint64_t*) { return false; }
