// Whole files as byte vectors, for the tools that patch program images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file of at most 1 GiB (player images and the movies they carry stay far below).
bool file_read_whole(const std::string& path, std::vector<uint8_t>* out);
// Creates or replaces a file with these bytes and flushes it.
bool file_write_whole(const std::string& path, const std::vector<uint8_t>& bytes);
