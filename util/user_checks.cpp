// The overwrite and same-file checks, with the user's answers coming through a UtilPrompts table.
#include "util/user_checks.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "util/filenames.h"

const char* const UTIL_DUPLICATE_TEXT = "Output filename must be different than the input filename.";

namespace {

// The absolute form of name, or name itself when it cannot be expanded within the path size.
std::string expanded(const char* name) {
  char buffer[UTIL_PATH_SIZE];
  if (std::strlen(name) >= sizeof buffer) return name;
  std::strcpy(buffer, name);
  ExpandFileName(buffer);
  return buffer;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

uint8_t util_overwrite(const char* name, bool use_dialog, const UtilPrompts& prompts) {
  if (!name) return 1;
  PlatFile f = plat_file_open_read(name);
  if (f == PLAT_INVALID_FILE) return 1;
  plat_file_close(f);
  std::string question = std::string("File ") + name + " exists, overwrite?";
  bool yes = prompts.ask && prompts.ask(prompts.context, question.c_str(), use_dialog);
  return yes ? 1 : 0;
}

uint8_t util_check_for_dup(const char* first, const char* second, const UtilPrompts& prompts) {
  if (!first || !second) return 1;
  if (!same_ignoring_case(expanded(first), expanded(second))) return 1;
  if (prompts.error) prompts.error(prompts.context, UTIL_DUPLICATE_TEXT);
  return 0;
}
