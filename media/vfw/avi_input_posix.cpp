// AVI files as a graphics input, on systems without the AVI file library: the row refuses every file.
#include "media/input/readers.h"

bool gfile_open_avi(GFILE*, const char*) { return false; }
