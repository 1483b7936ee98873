// The shared rules of slash switches: byte classes, switch forms, search, values, cuts and cancellation.
#include "util/switch_core.h"

#include <cstring>

// Example: the byte 0xE9 is -23 when read signed, so it is a blank, and 233 when read unsigned, so
// it is not.
bool switch_is_blank(char c, SwitchBytes bytes) {
  return bytes == SWITCH_BYTES_SIGNED ? static_cast<signed char>(c) <= ' '
                                      : static_cast<unsigned char>(c) <= ' ';
}

bool switch_is_digit(char c) { return c >= '0' && c <= '9'; }

char switch_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool switch_form_at(const char* s, size_t n, size_t i, SwitchForm form, SwitchBytes bytes) {
  switch (form) {
    case SWITCH_FORM_FLAG:
      // The end of the text counts as a flag. '/' is below '0' too, so "/a/b" holds two flags.
      if (i >= n) return true;
      return bytes == SWITCH_BYTES_SIGNED ? static_cast<signed char>(s[i]) < '0'
                                          : static_cast<unsigned char>(s[i]) < '0';
    case SWITCH_FORM_NUMBER:
      if (i < n && switch_is_digit(s[i])) return true;
      // A lone minus, or a minus at the end of the text, is not a number.
      return i + 1 < n && s[i] == '-' && switch_is_digit(s[i + 1]);
    case SWITCH_FORM_VALUE:
      return i < n && !switch_is_blank(s[i], bytes);
  }
  return false;
}

size_t switch_find(const char* s, size_t n, char letter, SwitchForm form, SwitchBytes bytes) {
  // i + 1 < n keeps the letter inside the span; the form is checked at i + 2, which may equal n.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (s[i] == '/' && switch_upper(s[i + 1]) == letter && switch_form_at(s, n, i + 2, form, bytes)) {
      return i;
    }
  }
  return SWITCH_NOT_FOUND;
}

bool switch_read_number(const char* s, size_t n, size_t* i, int64_t* value) {
  bool negative = *i < n && s[*i] == '-';
  if (negative) ++*i;
  bool fits = true;
  int64_t v = 0;
  for (; *i < n && switch_is_digit(s[*i]); ++*i) {
    int d = s[*i] - '0';
    // The check comes before multiplying: with v at 922337203685477580 and the digit 8, (INT64_MAX
    // - 8) / 10 is 922337203685477579, so the number no longer fits. Later digits are still
    // consumed but not added.
    if (v > (INT64_MAX - d) / 10) fits = false;
    else if (fits) v = v * 10 + d;
  }
  *value = negative ? -v : v;
  return fits;
}

size_t switch_value_end(const char* s, size_t limit, size_t i, SwitchBytes bytes) {
  // A quoted value's span includes both quotes; an unclosed one runs to limit.
  if (i < limit && s[i] == '"') {
    for (size_t j = i + 1; j < limit; ++j) {
      if (s[j] == '"') return j + 1;
    }
    return limit;
  }
  while (i < limit && !switch_is_blank(s[i], bytes) && s[i] != '/') ++i;
  return i;
}

size_t switch_cut(char* s, size_t n, size_t at, size_t count) {
  // memmove because the two ranges overlap; only the n - at - count bytes after the cut move.
  std::memmove(s + at, s + at + count, n - at - count);
  return n - count;
}

void switch_trim_span(const char* s, size_t n, SwitchBytes bytes, size_t* begin, size_t* end) {
  size_t b = 0, e = n;
  while (b < e && switch_is_blank(s[b], bytes)) ++b;
  while (e > b && switch_is_blank(s[e - 1], bytes)) --e;
  *begin = b;
  *end = e;
}

// For "/a1 /b /-a x" the /-a at 7 removes "/a1" (end 3), so pos becomes 4; then its own three
// characters go, leaving " /b  x".
size_t switch_cancel(char* s, size_t n, SwitchBytes bytes) {
  size_t pos = 0;
  for (;;) {
    while (pos + 1 < n && !(s[pos] == '/' && s[pos + 1] == '-')) ++pos;
    if (pos + 1 >= n) return n;
    if (pos + 2 >= n) return pos;  // "/-" with nothing after it: the text ends here
    char letter = switch_upper(s[pos + 2]);
    // i + 1 < pos keeps the letter before the cancelling slash. The value end is limited to pos,
    // so it never takes in the cancelling switch, and i does not advance after a cut, so a switch
    // that slid into place at i is checked too.
    for (size_t i = 0; i + 1 < pos;) {
      if (s[i] != '/' || switch_upper(s[i + 1]) != letter) {
        ++i;
        continue;
      }
      size_t end = switch_value_end(s, pos, i + 2, bytes);
      n = switch_cut(s, n, i, end - i);
      pos -= end - i;
    }
    n = switch_cut(s, n, pos, 3);
  }
}
