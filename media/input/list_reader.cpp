// The list reader: list-file lines with their switches, comments and repeats, and numbered sequences.
#include "media/input/list_reader.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "util/strings.h"
#include "util/switches.h"
#include "util/zltfile.h"

namespace {

// Sequence numbers stay within what a 32-bit counter of the callers can show.
constexpr int64_t kNumberMax = 0x7ffffffe;

void copy_name(char* out, const char* in) {
  size_t n = std::strlen(in);
  if (n >= LIST_LINE_SIZE) n = LIST_LINE_SIZE - 1;
  std::memcpy(out, in, n);
  out[n] = '\0';
}

int64_t clamp_number(int64_t v) { return v < 0 ? 0 : (v > kNumberMax ? kNumberMax : v); }

bool file_exists(const char* name) {
  PlatFile f = plat_file_open_read(name);
  if (f == PLAT_INVALID_FILE) return false;
  plat_file_close(f);
  return true;
}

// Reads the decimal digits at *p (none gives fallback) and moves past them.
int64_t read_number(const char** p, int64_t fallback) {
  const char* s = *p;
  if (*s < '0' || *s > '9') return fallback;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = v < kNumberMax ? v * 10 + (*s - '0') : kNumberMax;
  *p = s;
  return clamp_number(v);
}

// Sets up the sequence of a line holding "?" (its switches already taken out): the pattern is the text
// before "*", the numbers after it.
void start_sequence(ListReader* r, char* line, int32_t start, int32_t end, bool end_given) {
  char* question = std::strchr(line, '?');
  char* star = question ? std::strchr(question, '*') : nullptr;
  int64_t first = 1, last = -1;
  if (star) {
    *star = '\0';
    const char* p = star + 1;
    first = read_number(&p, 1);
    if (*p == '-') {
      ++p;
      last = read_number(&p, -1);
    }
  }
  Trim(line);
  copy_name(r->pattern, line);
  int64_t lo, hi;
  if (r->rules.sound_sequences) {
    lo = first;
    hi = last;
  } else {
    lo = clamp_number(int64_t{start} + first - 1);
    hi = clamp_number(int64_t{end} + first - 1);
    if (last >= 0) {
      if (lo > last) lo = last;
      if (hi > last) hi = last;
    }
  }
  r->seq_open_ended = last < 0 && !end_given;
  if (r->seq_open_ended) hi = kNumberMax;
  r->seq_backwards = !r->rules.sound_sequences && hi < lo;
  if (r->seq_backwards) {
    r->seq_sum = lo + hi;
    r->seq_counter = hi;
    r->seq_end = lo + 1;
  } else {
    r->seq_sum = 0;
    r->seq_counter = lo;
    r->seq_end = hi < lo ? lo : hi + 1;  // counting up only: an end below the start names nothing
  }
}

// Step 2 of the reader: the next name of a running sequence, if any.
bool next_in_sequence(ListReader* r, char* name) {
  while (r->seq_counter < r->seq_end) {
    int64_t n = r->seq_backwards ? r->seq_sum - r->seq_counter : r->seq_counter;
    ++r->seq_counter;
    if (!list_sequence_name(r->pattern, n, name, LIST_LINE_SIZE)) continue;
    if (r->seq_open_ended && !file_exists(name)) break;
    return true;
  }
  r->seq_counter = r->seq_end = 0;
  return false;
}

}  // namespace

bool list_is_sequence(const char* name) { return name && std::strchr(name, '?') != nullptr; }

bool list_sequence_name(const char* pattern, int64_t n, char* out, size_t size) {
  if (!pattern || !out || size == 0 || n < 0) return false;
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);  // least significant first
    n /= 10;
  } while (n > 0);
  size_t marks = 0;
  for (const char* p = pattern; *p; ++p) marks += *p == '?';
  size_t extra = static_cast<size_t>(count) > marks ? static_cast<size_t>(count) - marks : 0;
  size_t length = std::strlen(pattern) + extra;
  if (length >= size) return false;
  // Fill from the right: each "?" takes the next digit (or 0); the digits left over go before the
  // leftmost "?".
  size_t at = length;
  out[at] = '\0';
  int next = 0;
  size_t seen = 0;
  for (size_t i = std::strlen(pattern); i > 0; --i) {
    char c = pattern[i - 1];
    if (c == '?') {
      out[--at] = next < count ? digits[next] : '0';
      ++next;
      if (++seen == marks) {
        while (next < count) out[--at] = digits[next++];
      }
    } else {
      out[--at] = c;
    }
  }
  return true;
}

void list_init(ListReader* r, const ListRules& rules, ZLTFILE* file, const char* own_name) {
  std::memset(r, 0, sizeof *r);
  r->rules = rules;
  r->file = file;
  if (own_name) copy_name(r->own, own_name);
}

void list_rewind(ListReader* r) {
  if (r->file) ZLTFileSetPos(r->file, 0);
  r->own_taken = false;
  r->seq_counter = r->seq_end = 0;
  r->repeat = 0;
}

bool list_next(ListReader* r, char* name, int32_t* start, int32_t* end) {
  name[0] = '\0';
  *start = *end = 0;
  if (r->repeat > 0) {
    --r->repeat;
    copy_name(name, r->saved);
    *start = r->saved_start;
    *end = r->saved_end;
    return true;
  }
  if (next_in_sequence(r, name)) return true;
  char line[LIST_LINE_SIZE];
  for (;;) {
    if (r->file) {
      if (ZLTFileAtEnd(r->file)) {
        ZLTFileSetPos(r->file, 0);
        return false;
      }
      ZLTFileGetLine(r->file, line, sizeof line);
      // A line longer than the buffer is no usable name: drop the rest of it with it.
      if (std::strlen(line) == sizeof line - 1) {
        while (!ZLTFileAtEnd(r->file) && std::strlen(ZLTFileGetLine(r->file, line, sizeof line)) == sizeof line - 1) {
        }
        continue;
      }
    } else {
      if (r->own_taken) {
        r->own_taken = false;
        return false;
      }
      r->own_taken = true;
      copy_name(line, r->own);
    }
    const int32_t s = GetSwitchNum(line, 'S', r->rules.default_start);
    const int32_t e = GetSwitchNum(line, 'E', r->rules.default_end);
    const int32_t repeats = GetSwitchNum(line, 'L', 1);
    Trim(line);
    r->repeat = repeats > 1 ? repeats - 1 : 0;
    if (line[0] == '#') {
      line[0] = '\0';
      r->repeat = 0;
    }
    if (line[0] == '\0') {
      r->repeat = 0;
      continue;
    }
    if (list_is_sequence(line)) {
      r->repeat = 0;
      start_sequence(r, line, s, e, e != r->rules.default_end);
      if (next_in_sequence(r, name)) return true;
      continue;
    }
    if (s == r->rules.default_start && e == r->rules.default_end) {
      *start = *end = 0;
    } else {
      *start = s;
      *end = e;
    }
    copy_name(name, line);
    if (r->repeat > 0) {
      copy_name(r->saved, line);
      r->saved_start = *start;
      r->saved_end = *end;
    }
    return true;
  }
}
