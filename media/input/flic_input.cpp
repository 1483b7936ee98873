// Flics as a graphics input. The flic reader is not part of this library yet: the row refuses every
// file until it is.
#include "media/input/readers.h"

bool gfile_open_flic(GFILE*, const char*) { return false; }
