// The Windows side of the file-name functions: GetFullPathNameA and the per-drive current directories.
#include <windows.h>

#include "util/filenames_system.h"

bool util_sys_full_path(const char* name, char* out, size_t size) {
  DWORD n = GetFullPathNameA(name, static_cast<DWORD>(size), out, nullptr);
  return n != 0 && n < size;
}

bool util_sys_current_dir(char* out, size_t size) {
  DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), out);
  return n != 0 && n < size;
}

bool util_sys_drive_dir(char letter, char* out, size_t size) {
  // "X:" alone expands to the current directory of drive X.
  char drive[3] = {letter, ':', '\0'};
  return util_sys_full_path(drive, out, size);
}

bool util_sys_change_dir(const char* path) { return SetCurrentDirectoryA(path) != 0; }
