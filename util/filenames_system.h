// The system side of the file-name functions: full-path conversion and current directories. One
// implementation for Windows (filenames_system_win32.cpp) and a POSIX fallback (filenames_system.cpp).
#pragma once

#include <cstddef>

// The absolute form of name into out (size bytes); false when it fails or does not fit.
bool util_sys_full_path(const char* name, char* out, size_t size);
// The process's current directory; false when it does not fit.
bool util_sys_current_dir(char* out, size_t size);
// The current directory of drive letter (Windows keeps one per drive); elsewhere the current directory.
bool util_sys_drive_dir(char letter, char* out, size_t size);
// Makes path the current directory (and its drive the current drive). False when it fails.
bool util_sys_change_dir(const char* path);
