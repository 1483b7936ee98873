// In-place string trimming and tokenising, and character search, on NUL-terminated 8-bit strings in
// caller-owned buffers. A blank is a byte that, read as a signed number, is at most 32 (control
// characters, the space and every byte from 0x80 up). Exported from zltutil; any thread, no state.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

extern "C" {

// Removes leading and trailing blanks in place.
void VEXIL_API Trim(char* s);
// The same as Trim (a string of blanks only becomes empty).
void VEXIL_API TrimAscii(char* s);
// Removes leading blanks in place.
void VEXIL_API TrimL(char* s);
// Trim, then removes a double quote at both ends when the string is at least 2 long and has both.
void VEXIL_API RemoveQuotes(char* s);

// Takes the first token off line: the run of non-blanks, the blanks after it and a comma after those,
// trimmed (so "abc , def" gives the token "abc ," and leaves "def"). The rest of the line loses its
// leading blanks. token must hold as many characters as line.
void VEXIL_API GetAndRemoveFirst(char* token, char* line);
// As GetAndRemoveFirst, except that a line starting with a double quote that is closed again gives the
// text between the quotes and continues after the closing quote (an unclosed quote makes the whole line
// the token). Both the token and the rest of the line are trimmed at both ends.
void VEXIL_API GetAndRemoveFirstQuoted(char* token, char* line);

// The first occurrence of c in s (c = 0 finds the terminator), or null; null for a null s.
char* VEXIL_API findchar(const char* s, char c);

}  // extern "C"
