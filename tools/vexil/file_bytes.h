// Whole files for the tool's commands: as byte vectors (for patching program images), and the check
// that an output does not overwrite an input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file of at most 1 GiB (player images and the movies they carry stay far below).
bool file_read_whole(const std::string& path, std::vector<uint8_t>* out);
// Creates or replaces a file with these bytes and flushes it.
bool file_write_whole(const std::string& path, const std::vector<uint8_t>& bytes);

// True when out_path names the same existing file as one of inputs (compared by identity, not by name:
// other spellings and links count), with a one-line reason in *why ("A and B are the same file").
bool file_is_one_of(const std::string& out_path, const std::vector<std::string>& inputs, std::string* why);
