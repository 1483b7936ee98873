// The list reader shared by the picture and sound inputs: entries of a list file (".LST": one name per
// line with optional /S start, /E end and /L repeat switches, "#" comments, wrapping at the end) and
// numbered sequences ("a???.tga*8-10" names a008.tga to a010.tga), one name at a time.
//
// A reader works on a list file the caller opened, or, without one, on a single name of the caller
// (which is then usually a sequence). It keeps no pointer to the caller's strings. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZLTFILE;

// Room for a name handed out (terminator included). Names are not cut: a longer line is skipped whole;
// callers refuse names longer than their own fields.
constexpr size_t LIST_LINE_SIZE = 1024;

// What differs between the inputs that read lists.
struct ListRules {
  int32_t default_start;  // value of a missing /S
  int32_t default_end;    // value of a missing /E
  // Sequences: false (pictures): the line's /S../E range is shifted by the first number less one and
  // clipped at the last number, and runs backwards when the end comes out below the start. true
  // (sound): the first and last numbers are the range itself, counting up only.
  bool sound_sequences;
};
constexpr ListRules LIST_RULES_PICTURES = {1, 0x3fffffff, false};
constexpr ListRules LIST_RULES_SOUND = {0, 0, true};

struct ListReader {
  ListRules rules;
  ZLTFILE* file;  // the list file (owned by the caller), or null: the own name below
  char own[LIST_LINE_SIZE];
  bool own_taken;  // the own name has been handed out since the last end of the list
  // The running sequence: numbers seq_counter .. seq_end - 1; name number = seq_sum - counter when it
  // runs backwards (seq_sum = start + end), else the counter.
  char pattern[LIST_LINE_SIZE];
  int64_t seq_counter, seq_end, seq_sum;
  bool seq_backwards;
  bool seq_open_ended;  // no last number: the sequence ends at the first name that does not exist
  // Repeats of the saved line.
  int32_t repeat;
  char saved[LIST_LINE_SIZE];
  int32_t saved_start, saved_end;
};

// Starts a reader on a list file (owned by the caller) or, with file null, on own_name.
void list_init(ListReader* r, const ListRules& rules, ZLTFILE* file, const char* own_name);

// The next entry: its name (LIST_LINE_SIZE bytes), start and end frame (0 and 0: all frames; sequence
// members always get 0 and 0). False when there is none: the end of the list file (which is then
// rewound) or, without a list file, the second arrival at the own name. Asking again starts over.
bool list_next(ListReader* r, char* name, int32_t* start, int32_t* end);

// Back to the beginning: the list file to offset 0, no sequence running, no repeats pending.
void list_rewind(ListReader* r);

// Whether a name is a numbered sequence (contains "?").
bool list_is_sequence(const char* name);

// The name of number n of a pattern: the "?" characters take n's decimal digits, the last digit in the
// rightmost "?", zero-filled; digits beyond the count of "?" go in front of the leftmost "?". False
// when the result does not fit size bytes (or n is negative).
bool list_sequence_name(const char* pattern, int64_t n, char* out, size_t size);
