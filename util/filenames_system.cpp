// The POSIX fallback of the file-name system calls: the standard file-system layer (no drives).
#if !defined(_WIN32)
#include "util/filenames_system.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool copy_out(const std::string& text, char* out, size_t size) {
  // When the text and its terminator do not fit, out is left untouched and false is returned.
  if (text.size() + 1 > size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

bool util_sys_full_path(const char* name, char* out, size_t size) {
  std::error_code ec;
  // The error_code overloads report failure rather than throw; lexically_normal removes "." and
  // ".." from the text without touching the disk.
  fs::path p = fs::absolute(fs::path(name), ec);
  if (ec) return false;
  return copy_out(p.lexically_normal().string(), out, size);
}

bool util_sys_current_dir(char* out, size_t size) {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  return !ec && copy_out(p.string(), out, size);
}

// There are no drives here, so the letter is ignored and the process's current directory stands in
// for it.
bool util_sys_drive_dir(char, char* out, size_t size) { return util_sys_current_dir(out, size); }

bool util_sys_change_dir(const char* path) {
  std::error_code ec;
  fs::current_path(fs::path(path), ec);
  return !ec;
}
#endif
