// File times of ZLTFILE handles on Windows: read and set on the open handle itself (opening the file a
// second time by name would meet the handle's own sharing mode).
#include <windows.h>

#include "util/zltfile.h"

extern "C" {

uint32_t VEXIL_API ZLTFileGetTime(ZLTFILE* h) {
  if (!h || h->os_handle == PLAT_INVALID_FILE) return 0;
  FILETIME written;
  if (!GetFileTime(reinterpret_cast<HANDLE>(h->os_handle), nullptr, nullptr, &written)) return 0;
  return written.dwHighDateTime;
}

void VEXIL_API ZLTFileSetTime(ZLTFILE* h, uint32_t time) {
  ZLTFileFlush(h, 0);
  if (!h || h->os_handle == PLAT_INVALID_FILE) return;
  FILETIME t;
  t.dwHighDateTime = time;
  t.dwLowDateTime = 0;
  SetFileTime(reinterpret_cast<HANDLE>(h->os_handle), &t, &t, &t);
}

}  // extern "C"
