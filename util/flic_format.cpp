// The file-name rule shared by the flic reader and writer: a name without extension gets a default one.
#include "util/flic_format.h"

#include <cstring>

#include "util/filenames.h"

bool flic_name_with_default(const char* name, const char* extension, char out[FLIC_NAME_SIZE]) {
  size_t len = std::strlen(name);
  size_t add = HasExtension(name) ? 0 : std::strlen(extension);
  if (len + add >= FLIC_NAME_SIZE) return false;
  std::memcpy(out, name, len);
  std::memcpy(out + len, extension, add);
  out[len + add] = '\0';
  return true;
}
