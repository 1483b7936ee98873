// The overwrite question where the library has no window to ask in: an existing file is kept.
#include "media/output/writers.h"
#include "util/user_checks.h"

uint8_t og_system_overwrite(const char* name, uint8_t use_dialog) {
  return util_overwrite(name, use_dialog != 0, UtilPrompts());
}
