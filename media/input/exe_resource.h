// Movies embedded in programs (".EXE", ".SCR"): the program's string table names the byte offset of the
// movie inside the file as ":" followed by decimal digits, in string block 2 or else block 1. Shared by
// the picture and sound inputs; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Whether the name's extension is ".EXE" or ".SCR" (any case).
bool exe_is_program_name(const char* name);

// Walks a string-table block (16 entries, each a 16-bit character count and that many 16-bit
// characters, little-endian) and finds the first ":" followed by decimal digits inside an entry. False
// when there is none or the block is damaged (an entry running past size). The number saturates at
// UINT64_MAX.
bool exe_string_block_offset(const uint8_t* block, size_t size, uint64_t* offset);

// Loads the program as data and looks for the offset in string block 2, then block 1. False when the
// file is no program this system can load as data, or names no offset (always false where the system
// cannot load programs as data).
bool exe_find_movie_offset(const char* name, uint64_t* offset);

// Opens the program for reading positioned at its embedded movie: PLAT_INVALID_FILE when there is no
// offset, the file cannot be opened or the offset lies at or past its end. The caller closes the file.
PlatFile exe_open_movie(const char* name, uint64_t* offset);
