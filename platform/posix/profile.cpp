// Profile keys on POSIX: WIN.INI-style sections and keys read from the file named by VEXIL_PROFILE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {
// Bytes up to the space code, control characters and the newline fgets keeps among them, are cut
// from both ends; an all-blank string becomes empty.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Only a to z are raised, so bytes from 0x80 up must match exactly; "Video" equals "VIDEO".
bool same_nocase(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Looks the key up; returns false when the profile, the section or the key is missing.
bool lookup(const char* section, const char* key, std::string* value) {
  const char* path = getenv("VEXIL_PROFILE");
  if (!path || !*path || !section || !key) return false;
  // The profile file is opened and read again on every lookup, so edits to it count from the next
  // call.
  FILE* f = fopen(path, "r");
  if (!f) return false;
  bool in_section = false, found = false;
  char line[4096];
  while (!found && fgets(line, sizeof line, f)) {
    std::string l = trim(line);
    if (l.empty() || l[0] == ';') continue;
    if (l[0] == '[') {
      size_t close = l.find(']');
      // A header without a closing bracket leaves every following line outside any section until
      // the next valid header.
      in_section = close != std::string::npos && same_nocase(trim(l.substr(1, close - 1)), section);
      continue;
    }
    size_t eq = l.find('=');
    // The first matching key inside a matching section wins and ends the loop; lines without "="
    // are skipped.
    if (in_section && eq != std::string::npos && same_nocase(trim(l.substr(0, eq)), key)) {
      *value = trim(l.substr(eq + 1));
      found = true;
    }
  }
  fclose(f);
  return found;
}
}  // namespace

int plat_profile_int(const char* section, const char* key, int default_value) {
  std::string v;
  if (!lookup(section, key, &v)) return default_value;
  // As GetProfileIntA: leading decimal digits, an optional minus, 0 when none.
  return static_cast<int>(strtol(v.c_str(), nullptr, 10));
}

uint32_t plat_profile_string(const char* section, const char* key, const char* default_value,
                             char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  std::string v;
  if (!lookup(section, key, &v)) v = default_value ? default_value : "";
  // With size 8 and a 10-character value, 7 characters are copied, buffer[7] gets the NUL and 7 is
  // returned.
  uint32_t n = static_cast<uint32_t>(v.size() < size - 1 ? v.size() : size - 1);
  memcpy(buffer, v.data(), n);
  buffer[n] = 0;
  return n;
}
