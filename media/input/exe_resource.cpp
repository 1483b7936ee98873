// Movies embedded in programs: the string-block walk and opening the program at the movie.
#include "media/input/exe_resource.h"

#include <cstring>

#include "util/byteorder.h"

namespace {

// Only ASCII letters are folded.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only s is folded to upper case, so tail must already be upper case.
bool ends_with_nocase(const char* s, const char* tail) {
  size_t n = std::strlen(s), m = std::strlen(tail);
  if (n < m) return false;
  for (size_t i = 0; i < m; ++i) {
    if (upper(s[n - m + i]) != tail[i]) return false;
  }
  return true;
}

}  // namespace

bool exe_is_program_name(const char* name) {
  return name && (ends_with_nocase(name, ".EXE") || ends_with_nocase(name, ".SCR"));
}

bool exe_string_block_offset(const uint8_t* block, size_t size, uint64_t* offset) {
  if (!block || !offset) return false;
  size_t at = 0;
  for (int entry = 0; entry < 16; ++entry) {
    // at never exceeds size (the check below keeps it there), so this subtraction cannot wrap.
    if (size - at < 2) return false;
    const size_t chars = load_le16(block + at);
    at += 2;
    // Comparing against half the remaining bytes avoids the overflow that chars * 2 could cause.
    if (chars > (size - at) / 2) return false;
    const uint8_t* text = block + at;
    at += chars * 2;
    // Requiring i + 1 < chars ensures a digit can follow the ':' inside the same entry. The first
    // such match in block order wins.
    for (size_t i = 0; i + 1 < chars; ++i) {
      if (load_le16(text + 2 * i) != ':') continue;
      uint16_t c = load_le16(text + 2 * (i + 1));
      if (c < '0' || c > '9') continue;
      uint64_t v = 0;
      for (size_t j = i + 1; j < chars; ++j) {
        c = load_le16(text + 2 * j);
        if (c < '0' || c > '9') break;
        const uint64_t digit = c - '0';
        // Once the value would pass UINT64_MAX, it sticks at UINT64_MAX.
        v = v > (UINT64_MAX - digit) / 10 ? UINT64_MAX : v * 10 + digit;
      }
      *offset = v;
      return true;
    }
  }
  return false;
}

PlatFile exe_open_movie(const char* name, uint64_t* offset) {
  uint64_t at = 0;
  if (!exe_find_movie_offset(name, &at)) return PLAT_INVALID_FILE;
  PlatFile f = plat_file_open_read(name);
  if (f == PLAT_INVALID_FILE) return f;
  const int64_t size = plat_file_size(f);
  // The offset must lie inside the file, and the seek must land exactly on it. Otherwise the file
  // is closed here.
  if (size < 0 || at >= static_cast<uint64_t>(size) ||
      plat_file_seek(f, static_cast<int64_t>(at), PLAT_SEEK_SET) != static_cast<int64_t>(at)) {
    plat_file_close(f);
    return PLAT_INVALID_FILE;
  }
  *offset = at;
  return f;
}
