// The rules of slash switches shared by the library's switch functions and the player's parser: blanks,
// the flag, number and value forms, finding a switch, the extent of its value, cutting spans out of the
// text and the slash-minus cancellation.
//
// Every function works on a character span given with its length, so it serves both NUL-terminated
// buffers (length = strlen) and std::string contents; no terminator is read or written. Plain functions,
// no state, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// How the bytes 0x80..0xFF are read. The library reads them as negative numbers, so they are blanks
// and end a flag switch; the player reads them as ordinary characters above the space.
enum SwitchBytes { SWITCH_BYTES_SIGNED, SWITCH_BYTES_UNSIGNED };

// What must follow the switch letter for a switch to count.
enum SwitchForm {
  SWITCH_FORM_FLAG,    // the end of the text or a byte below '0' (a blank, punctuation up to '/')
  SWITCH_FORM_NUMBER,  // a digit, or a minus and a digit
  SWITCH_FORM_VALUE,   // a byte that is not a blank (the end of the text does not count)
};

constexpr size_t SWITCH_NOT_FOUND = static_cast<size_t>(-1);

// A blank: a byte that is at most the space (32) as the byte rule reads it; the NUL byte counts.
bool switch_is_blank(char c, SwitchBytes bytes);
bool switch_is_digit(char c);
// The letters a-z in upper case; every other byte unchanged.
char switch_upper(char c);

// Whether the text at index i (i may equal n, the end) has the given form.
bool switch_form_at(const char* s, size_t n, size_t i, SwitchForm form, SwitchBytes bytes);

// The index of the first slash followed by letter (compared after switch_upper; pass it upper-cased)
// and then by the form; SWITCH_NOT_FOUND when there is none.
size_t switch_find(const char* s, size_t n, char letter, SwitchForm form, SwitchBytes bytes);

// Reads the signed decimal number at s[*i] (a digit, or a minus and a digit) and moves *i past its
// last digit. *value is the number when it fits 64 bits; returns false (all digits still consumed,
// *value then holds the digits read before the overflow) when it does not.
bool switch_read_number(const char* s, size_t n, size_t* i, int64_t* value);

// The end (exclusive) of a switch value starting at i, never beyond limit: a value starting with a
// double quote runs through the next double quote, or to limit without one; any other value runs up to
// the first blank or slash.
size_t switch_value_end(const char* s, size_t limit, size_t i, SwitchBytes bytes);

// Removes count characters at index at (at + count <= n) and returns the new length.
size_t switch_cut(char* s, size_t n, size_t at, size_t count);

// The span left after removing leading and trailing blanks: [*begin, *end).
void switch_trim_span(const char* s, size_t n, SwitchBytes bytes, size_t* begin, size_t* end);

// Applies every slash-minus-letter switch from the left: each removes all earlier switches of that
// letter (ignoring case) with their values, a value never reaching past the cancelling switch, then
// removes itself; a slash-minus at the very end cuts the text there. Returns the new length.
size_t switch_cancel(char* s, size_t n, SwitchBytes bytes);
