// Movies embedded in programs (".EXE", ".SCR") as a graphics input: the program is opened at the offset
// its string table names, and the movie read from that file handle by the Vexilor runtime or, failing
// that, the Zarn decoder. The handle stays open until the input is closed.
#include "media/input/exe_resource.h"
#include "media/input/readers.h"
#include "platform/platform.h"

bool gfile_open_program(GFILE* g, const char* name) {
  if (!exe_is_program_name(name)) return false;
  uint64_t offset = 0;
  PlatFile f = exe_open_movie(name, &offset);
  if (f == PLAT_INVALID_FILE) return false;
  if (gfile_open_vexilor_handle(g, f)) return true;
  if (plat_file_seek(f, static_cast<int64_t>(offset), PLAT_SEEK_SET) == static_cast<int64_t>(offset) &&
      gfile_open_zarn_handle(g, f)) {
    return true;
  }
  plat_file_close(f);
  return false;
}
