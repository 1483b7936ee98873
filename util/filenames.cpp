// File names under the Windows rules: the string work of extension search, backslashes, directory test,
// splitting and temporary names; the system calls are behind util/filenames_system.h.
#include "util/filenames.h"

#include <cstring>

#include "util/filenames_system.h"
#include "util/strings.h"
#include "util/switch_core.h"

namespace {

// Both '\\' and '/' end the directory when splitting; HasExtension and AddBackslash look only at
// '\\'.
bool is_separator(char c) { return c == '\\' || c == '/'; }

// Copies at most size - 1 characters of from (n of them) and terminates.
void copy_piece(char* to, const char* from, size_t n, unsigned size) {
  // A null destination or a zero size skips this piece, so callers may pass null for the pieces
  // they do not want.
  if (!to || size == 0) return;
  // The piece is cut to fit: with size 256 and n 300, 255 characters are copied and the 256th byte
  // is the terminator.
  if (n > size - 1) n = size - 1;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// Whether the text ends in ':' or '\\' (an empty text counts as such: nothing is appended to it).
bool ends_in_separator(const char* s, size_t n) { return n == 0 || s[n - 1] == ':' || s[n - 1] == '\\'; }

}  // namespace

void util_split_path(const char* path, char* drive, char* directory, char* name, char* extension,
                     unsigned size) {
  const char* p = path ? path : "";
  // Testing p[0] first keeps p[1] from being read past the end of an empty path; "C:x" gives a
  // drive of "C:" and leaves "x".
  size_t drive_length = (p[0] != '\0' && p[1] == ':') ? 2 : 0;
  copy_piece(drive, p, drive_length, size);
  p += drive_length;
  size_t n = std::strlen(p);
  size_t name_start = 0;
  // name_start ends one past the last separator: for "dir\\a.b" it is 4, so the directory is
  // "dir\\" and the base starts at "a.b".
  for (size_t i = 0; i < n; ++i) {
    if (is_separator(p[i])) name_start = i + 1;
  }
  copy_piece(directory, p, name_start, size);
  const char* base = p + name_start;
  // The dot is searched only in the base, so a dot in a directory name is never taken: "a.b.c"
  // gives name "a.b" and extension ".c", and no dot gives an empty extension.
  const char* dot = std::strrchr(base, '.');
  size_t base_length = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
  copy_piece(name, base, base_length, size);
  copy_piece(extension, base + base_length, std::strlen(base + base_length), size);
}

extern "C" {

const char* VEXIL_API HasExtension(const char* name) {
  if (!name) return nullptr;
  // "C:\\x.y\\z" returns null because the '\\' is met before any '.'.
  for (size_t i = std::strlen(name); i > 0; --i) {
    char c = name[i - 1];
    if (c == '.') return name + i - 1;
    if (c == ':' || c == '\\') return nullptr;
  }
  return nullptr;
}

void VEXIL_API ExpandFileName(char* name) {
  if (!name) return;
  char full[UTIL_PATH_SIZE];
  // full holds UTIL_PATH_SIZE bytes, so a longer absolute form fails and name keeps its old text.
  if (util_sys_full_path(name, full, sizeof full)) std::strcpy(name, full);
}

void VEXIL_API AddBackslash(char* path) {
  if (!path) return;
  Trim(path);
  size_t n = std::strlen(path);
  if (!ends_in_separator(path, n)) {
    // Two bytes are written past the old end, the '\\' and the terminator.
    path[n] = '\\';
    path[n + 1] = '\0';
  }
}

uint8_t VEXIL_API IsDirectory(char* path, uint8_t stay) {
  if (!path) return 0;
  char original[UTIL_PATH_SIZE * 2];
  // The current directory is saved first, because the test works by changing into path.
  bool have_original = util_sys_current_dir(original, sizeof original);

  Trim(path);
  size_t n = std::strlen(path);
  // n + 2 characters plus the terminator must fit in work.
  if (n + 2 >= UTIL_PATH_SIZE) return 0;  // beyond the paths these functions work with
  char work[UTIL_PATH_SIZE + 2];
  std::memcpy(work, path, n);
  if (!ends_in_separator(path, n)) work[n++] = '\\';
  work[n++] = '*';
  work[n] = '\0';
  ExpandFileName(work);
  n = std::strlen(work);
  // Appending "\\*" before expanding and cutting it off afterwards yields the absolute form
  // without a trailing backslash: "C:\\dir\\*" loses two characters to give "C:\\dir", while a
  // short root "C:\\*" (n 4) loses only '*' and stays "C:\\".
  work[n > 4 ? n - 2 : n - 1] = '\0';
  if (std::strlen(work) >= UTIL_PATH_SIZE) return 0;
  std::strcpy(path, work);

  char drive_dir[UTIL_PATH_SIZE * 2];
  bool have_drive_dir = path[0] != '\0' && path[1] == ':' &&
                        util_sys_drive_dir(path[0], drive_dir, sizeof drive_dir);
  bool found = util_sys_change_dir(path);
  if (found && stay) return 1;
  // The drive's directory is restored before the original one, so the original drive ends up
  // current.
  if (found && have_drive_dir) util_sys_change_dir(drive_dir);
  if (have_original) util_sys_change_dir(original);
  return found ? 1 : 0;
}

void VEXIL_API GetFilePieces(char* path, uint8_t drive, uint8_t directory, uint8_t name,
                             uint8_t extension) {
  if (!path) return;
  Trim(path);
  if (path[0] == '\0') return;
  ExpandFileName(path);
  // A directory becomes "dir\\*.*", so the split puts all of it in the directory piece.
  bool is_dir = IsDirectory(path, 0) != 0;
  if (is_dir) {
    AddBackslash(path);
    if (std::strlen(path) + 3 < UTIL_PATH_SIZE) std::strcat(path, "*.*");
  }
  char d[UTIL_PATH_SIZE], dir[UTIL_PATH_SIZE], base[UTIL_PATH_SIZE], ext[UTIL_PATH_SIZE];
  util_split_path(path, d, dir, base, ext, UTIL_PATH_SIZE);
  path[0] = '\0';
  // Pieces are joined in a fixed order: "C:\\d\\f.txt" with only drive and extension asked for
  // gives "C:.txt".
  if (drive) std::strcat(path, d);
  if (directory) std::strcat(path, dir);
  if (name && !is_dir) std::strcat(path, base);
  if (extension && !is_dir) std::strcat(path, ext);
}

int32_t VEXIL_API GetDrive(char* path) {
  if (!path) return 0;
  ExpandFileName(path);
  // The cast to unsigned char keeps characters above 127 from turning negative.
  return static_cast<unsigned char>(switch_upper(path[0]));
}

char* VEXIL_API GetTempName(char* out, const char* directory, const char* prefix, uint32_t number) {
  if (!out) return out;
  char name[13];
  for (int i = 0; i < 12; ++i) {
    // Only the first 8 positions take a group; number 0x21 gives "BCAAAAAA.AAA" before the prefix
    // is laid over it.
    uint32_t group = i < 8 ? (number >> (4 * i)) & 15u : 0u;
    name[i] = static_cast<char>('A' + group);
  }
  size_t k = prefix ? std::strlen(prefix) : 0;
  if (k > 12) k = 12;  // a longer prefix would not survive the cut after 12 characters anyway
  if (k != 0) std::memcpy(name, prefix, k);
  // The '.' is written after the prefix, so a prefix of 9 or more characters loses its 9th to it.
  name[8] = '.';
  name[12] = '\0';
  size_t d = directory ? std::strlen(directory) : 0;
  // memmove allows directory to overlap out.
  if (d != 0) std::memmove(out, directory, d);
  // 13 bytes include the terminator.
  std::memcpy(out + d, name, 13);
  return out;
}

}  // extern "C"
