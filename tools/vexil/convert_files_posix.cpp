// File identity and the final rename of the vexil tool's outputs on POSIX systems.
#include <sys/stat.h>

#include <cstdio>

#include "tools/vexil/convert.h"

bool ConvertSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ConvertReplaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}
