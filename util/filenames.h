// File names under the Windows rules (drive letters, backslashes): extension search, expansion to the
// absolute form, directory test, splitting into pieces, drive letter and temporary names. Path buffers
// are the caller's and must hold 256 bytes wherever a function rewrites them. Exported from zltutil.
//
// IsDirectory, GetFilePieces (and so ExpandFileName's callers that test directories) change the
// process's current directory for their duration: do not call them while other threads rely on it.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

// The size of the path buffers the rewriting functions work with, terminator included.
constexpr unsigned UTIL_PATH_SIZE = 256;

extern "C" {

// Scanning back from the end, the first '.' met before any ':' or '\\'; null when there is none.
const char* VEXIL_API HasExtension(const char* name);
// Replaces name in place with its absolute form. Left unchanged when the system cannot expand it or the
// result would not fit UTIL_PATH_SIZE.
void VEXIL_API ExpandFileName(char* name);
// Trims the path and appends '\\' unless it is empty or ends in ':' or '\\'. path needs room for it.
void VEXIL_API AddBackslash(char* path);
// Whether path names a directory. Rewrites path in place to its absolute form without the trailing
// backslash (a root stays "X:\\"). With stay set and a directory, that directory is left current;
// otherwise the current drive and directories are as before.
uint8_t VEXIL_API IsDirectory(char* path, uint8_t stay);
// Rewrites path (absolute form) to the pieces asked for, in order: drive ("C:"), directory (with its
// backslashes), base name, extension (with its dot). For a directory the path is first taken as
// "dir\\*.*" and the base name and extension are never given. An empty path is left alone.
void VEXIL_API GetFilePieces(char* path, uint8_t drive, uint8_t directory, uint8_t name,
                             uint8_t extension);
// ExpandFileName, then the upper-cased first character (the drive letter).
int32_t VEXIL_API GetDrive(char* path);
// out = directory + a 12-character name: the prefix (at most 8 characters are meant to be given) over
// the letters 'A' + each 4-bit group of number (lowest first), with '.' as the 9th character. Returns
// out. out needs strlen(directory) + 13 bytes. Null directory or prefix count as empty.
char* VEXIL_API GetTempName(char* out, const char* directory, const char* prefix, uint32_t number);

}  // extern "C"

// The standard split of a path into drive ("X:" or empty), directory (through the last '\\' or '/'),
// base name and extension (from the last '.' of the name). Each output gets at most size - 1
// characters and a terminator. Portable string work; used by GetFilePieces.
void util_split_path(const char* path, char* drive, char* directory, char* name, char* extension,
                     unsigned size);
