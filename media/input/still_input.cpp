// Still images as a graphics input: waiting for the still-image kit's loaders.
#include "media/input/readers.h"

bool gfile_open_still(GFILE*, const char*, int32_t) { return false; }
