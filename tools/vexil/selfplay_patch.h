// Writing the embedded command line of a player image: the block "SELFPLAY" + 208 bytes + "VEXILOR!".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Size of the embedded command-line field between the two markers; the text must be shorter.
constexpr size_t SELFPLAY_FIELD_SIZE = 208;

// Finds the one self-play block in image and writes text, NUL-terminated and zero-filled to the end of
// the field. Returns false with a reason in *error when there is no block, more than one, or the text
// (with its NUL) does not fit; the image is then unchanged.
bool selfplay_patch_image(std::vector<uint8_t>* image, const std::string& text, std::string* error);

// Reads in_path, patches it and writes out_path (which may equal in_path). Returns false with a reason.
bool selfplay_patch_file(const std::string& in_path, const std::string& out_path, const std::string& text,
                         std::string* error);

// The "patch-selfplay IN.exe OUT.exe TEXT" subcommand; argv[0] is the subcommand. Returns the exit code.
int vexil_cmd_patch_selfplay(int argc, char** argv);
