// In-place trimming and tokenising of the library's NUL-terminated strings.
#include "util/strings.h"

#include <cstring>

#include "util/switch_core.h"

namespace {

constexpr SwitchBytes kBytes = SWITCH_BYTES_SIGNED;

bool blank(char c) { return c != '\0' && switch_is_blank(c, kBytes); }

// Removes leading blanks and, when trailing is set, trailing blanks.
void trim(char* s, bool trailing) {
  if (!s) return;
  size_t n = std::strlen(s);
  size_t b = 0, e = 0;
  switch_trim_span(s, n, kBytes, &b, &e);
  if (!trailing) e = n;
  std::memmove(s, s + b, e - b);
  s[e - b] = '\0';
}

// Copies n characters of from into to and terminates it.
void copy_span(char* to, const char* from, size_t n) {
  std::memmove(to, from, n);
  to[n] = '\0';
}

// Moves the text after the first n characters of line to its start.
void drop_front(char* line, size_t n) { std::memmove(line, line + n, std::strlen(line + n) + 1); }

// The token span of GetAndRemoveFirst at the start of a line without leading blanks.
size_t token_span(const char* line) {
  size_t i = 0;
  while (line[i] != '\0' && !blank(line[i])) ++i;
  while (blank(line[i])) ++i;
  if (line[i] == ',') ++i;
  return i;
}

}  // namespace

extern "C" {

void VEXIL_API Trim(char* s) { trim(s, true); }

void VEXIL_API TrimAscii(char* s) { trim(s, true); }

void VEXIL_API TrimL(char* s) { trim(s, false); }

void VEXIL_API RemoveQuotes(char* s) {
  if (!s) return;
  Trim(s);
  size_t n = std::strlen(s);
  if (n >= 2 && s[0] == '"' && s[n - 1] == '"') copy_span(s, s + 1, n - 2);
}

void VEXIL_API GetAndRemoveFirst(char* token, char* line) {
  if (!token) return;
  token[0] = '\0';
  if (!line) return;
  TrimL(line);
  size_t span = token_span(line);
  copy_span(token, line, span);
  Trim(token);
  drop_front(line, span);
  TrimL(line);
}

void VEXIL_API GetAndRemoveFirstQuoted(char* token, char* line) {
  if (!token) return;
  token[0] = '\0';
  if (!line) return;
  TrimL(line);
  if (line[0] == '"') {
    const char* close = std::strchr(line + 1, '"');
    if (close) {
      size_t inner = static_cast<size_t>(close - line) - 1;
      copy_span(token, line + 1, inner);
      drop_front(line, inner + 2);
    } else {
      copy_span(token, line, std::strlen(line));
      line[0] = '\0';
    }
  } else {
    size_t span = token_span(line);
    copy_span(token, line, span);
    drop_front(line, span);
  }
  Trim(token);
  Trim(line);
}

char* VEXIL_API findchar(const char* s, char c) {
  if (!s) return nullptr;
  for (;; ++s) {
    if (*s == c) return const_cast<char*>(s);
    if (*s == '\0') return nullptr;
  }
}

}  // extern "C"
