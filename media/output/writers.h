// Inside the output writer: what OGFileCreate and its companions ask of the three kinds of output
// (flic, still series, AVI), the messages they send, and the overwrite question.
#pragma once

#include <cstdint>

#include "media/output/ogfile.h"

// Sends a message through the handle's callback, when there is one; returns its answer (0 without).
uint8_t og_say(const OGFILE* o, int32_t kind, const char* text);

// Asks whether an existing file may be replaced (1: yes, or it does not exist). use_dialog: the work
// dialog's message box instead of the status window.
typedef uint8_t (*OGOverwriteFn)(const char* name, uint8_t use_dialog);
// The system's question: the exported overwrite() on Windows; elsewhere an existing file is kept.
uint8_t og_system_overwrite(const char* name, uint8_t use_dialog);
// For tests: the question OGFileCreate asks from now on (null restores the system's).
void og_set_overwrite(OGOverwriteFn ask);
// Asks the question for name unless the flags allow replacing; a refusal sends kind 3 with no text.
bool og_may_write(const OGFILE* o, const char* name, uint32_t flags);

// Bounded copy: false (and dest unchanged) when src does not fit size bytes with its terminator.
bool og_copy_name(char* dest, size_t size, const char* src);

// Each create fills the record's type-specific part and returns false after sending its own failure
// message. The record's common fields (geometry, rate, type, bits, callback) are set before.
bool og_flic_create(OGFILE* o, const char* name, uint32_t flags);
void og_flic_put(OGFILE* o, const void* pixels, const uint8_t* palette);
uint64_t og_flic_close(OGFILE* o);

bool og_series_create(OGFILE* o, const char* name, uint32_t flags);
void og_series_put(OGFILE* o, const void* pixels, const uint8_t* palette);
uint64_t og_series_close(OGFILE* o);

bool og_avi_create(OGFILE* o, void* parent, const char* name, uint32_t flags);
void og_avi_put(OGFILE* o, const void* pixels, const uint8_t* palette);
uint32_t og_avi_sound_amount(OGFILE* o, int32_t samples_per_second, int32_t bits, int32_t channels);
int32_t og_avi_sound(OGFILE* o, const void* data, uint32_t bytes);
uint64_t og_avi_close(OGFILE* o);
// For tests: the frame and sound sites warn again on their next fault.
void og_avi_rearm_warnings();

// Series names. The pattern puts the number format for frame_count files ("%01i" for 2-9 files up to
// "%05i" for 10000 and more; none for 1 or less) before the extension, keeping the caller's case; false
// when the pattern or its first name does not fit OGFILE_NAME_SIZE.
bool og_series_pattern(OGFILE* o, const char* name, const char* extension);
// The file name of number n into out (OGFILE_NAME_SIZE bytes); false when it does not fit, or when the
// series has no numbers and n is not 0.
bool og_series_name(const OGFILE* o, uint32_t n, char* out);
