// The overwrite question on Windows: the library's own, in the status window or the work dialog.
#include "media/output/writers.h"
#include "util/user_checks.h"

uint8_t og_system_overwrite(const char* name, uint8_t use_dialog) { return overwrite(name, use_dialog); }
