// The library's switch readers on NUL-terminated lines, over the shared switch rules.
#include "util/switches.h"

#include <cstring>

#include "util/numbers.h"
#include "util/switch_core.h"

namespace {

// Read signed: in this library's lines, bytes from 0x80 up are blanks.
constexpr SwitchBytes kBytes = SWITCH_BYTES_SIGNED;

// Cuts count characters at index at from the NUL-terminated line of length n.
void cut(char* line, size_t n, size_t at, size_t count) { line[switch_cut(line, n, at, count)] = '\0'; }

void copy_text(char* to, const char* from, size_t n) {
  std::memmove(to, from, n);
  to[n] = '\0';
}

}  // namespace

extern "C" {

// Removes only the first flag switch of that letter, just its slash and letter: "a /x b" becomes
// "a  b".
uint8_t VEXIL_API GetSwitch(char* line, char letter) {
  if (!line) return 0;
  size_t n = std::strlen(line);
  size_t at = switch_find(line, n, letter, SWITCH_FORM_FLAG, kBytes);
  if (at == SWITCH_NOT_FOUND) return 0;
  cut(line, n, at, 2);
  return 1;
}

uint8_t VEXIL_API GetSwitchStr(char* line, char letter, char* value, const char* def) {
  size_t n = line ? std::strlen(line) : 0;
  size_t at = line ? switch_find(line, n, letter, SWITCH_FORM_VALUE, kBytes) : SWITCH_NOT_FOUND;
  if (at == SWITCH_NOT_FOUND) {
    // Without the switch, value receives def, or empty text for a null def.
    if (value) copy_text(value, def ? def : "", def ? std::strlen(def) : 0);
    return 0;
  }
  size_t start = at + 2;
  size_t end = switch_value_end(line, n, start, kBytes);
  size_t from = start, to = end;
  // The quotes are left out of the value but cut from the line: /t"a b" gives the value a b and
  // removes all 7 characters. An unclosed quote gives the rest of the line without the opening
  // quote.
  if (line[start] == '"') {
    from = start + 1;
    if (end > from && line[end - 1] == '"') to = end - 1;  // the closing quote
  }
  if (value) copy_text(value, line + from, to - from);
  cut(line, n, at, end - at);
  return 1;
}

int32_t VEXIL_API GetSwitchNum(char* line, char letter, int32_t def) {
  if (!line) return def;
  size_t n = std::strlen(line);
  size_t at = switch_find(line, n, letter, SWITCH_FORM_NUMBER, kBytes);
  if (at == SWITCH_NOT_FOUND) return def;
  size_t end = at + 2;
  int64_t v = 0;
  bool fits = switch_read_number(line, n, &end, &v);
  // A number outside 32 bits is clamped by its sign: /n-3000000000 gives INT32_MIN and
  // /n99999999999 gives INT32_MAX. The whole number is cut either way.
  bool negative = line[at + 2] == '-';
  if (!fits || v > INT32_MAX || v < INT32_MIN) v = negative ? INT32_MIN : INT32_MAX;
  cut(line, n, at, end - at);
  return static_cast<int32_t>(v);
}

void VEXIL_API GetSwitchFractional(char* line, char letter, int32_t* numerator, int32_t* denominator,
                                   int32_t def_numerator, int32_t def_denominator) {
  int32_t n = def_numerator, d = def_denominator;
  if (line) {
    size_t len = std::strlen(line);
    size_t at = switch_find(line, len, letter, SWITCH_FORM_NUMBER, kBytes);
    if (at != SWITCH_NOT_FOUND) {
      // atofr starts after the letter; the pointer it returns ends the cut, which starts at the
      // slash.
      const char* after = atofr(line + at + 2, &n, &d);
      cut(line, len, at, static_cast<size_t>(after - line) - at);
    }
  }
  // The defaults come back when the line or the switch is missing; null outputs are skipped.
  if (numerator) *numerator = n;
  if (denominator) *denominator = d;
}

void VEXIL_API RemoveMinusSwitches(char* line) {
  if (!line) return;
  // switch_cancel returns the shortened length, and the terminator goes there.
  line[switch_cancel(line, std::strlen(line), kBytes)] = '\0';
}

}  // extern "C"
