// Building self-playing programs: a copy of the player with a movie appended, its embedded command line
// naming that movie (":offset") with chosen switches, and optionally default switches in string 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Number of UTF-16 characters of the player's string resource 1 (all tildes in the shipped player).
constexpr size_t SELFPLAY_RESOURCE_CHARS = 512;

// Overwrites the 512-tilde UTF-16 string of image in place with text followed by tildes, keeping its
// length. Returns false with a reason when the string is not found exactly once, or text is longer than
// 511 characters, contains "~", or a character outside 1..127.
bool selfplay_write_default_switches(std::vector<uint8_t>* image, const std::string& text, std::string* error);

// Appends movie to a copy of player, patches the embedded command line to ":OFFSET SWITCHES" (OFFSET is
// where the movie starts, the old image size) and, when defaults is not empty, writes default switches.
bool selfplay_build_image(const std::vector<uint8_t>& player, const std::vector<uint8_t>& movie,
                          const std::string& switches, const std::string& defaults,
                          std::vector<uint8_t>* out, std::string* error);

// `vexil selfplay PLAYER.exe MOVIE.vxl OUT.exe [SWITCHES...] [--defaults "SWITCHES"]`
int vexil_selfplay_main(int argc, char** argv);
