// Building self-playing programs, and the selfplay subcommand.
#include "tools/vexil/selfplay_build.h"

#include <cstdio>
#include <cstring>

#include "tools/vexil/commands.h"
#include "tools/vexil/file_bytes.h"
#include "tools/vexil/selfplay_patch.h"

// Overwrites the player's placeholder string resource in place. The text must fit within the
// placeholder's characters and may contain neither '~' nor zero. The resource's length field and
// size stay unchanged.
bool selfplay_write_default_switches(std::vector<uint8_t>* image, const std::string& text, std::string* error) {
  if (text.size() >= SELFPLAY_RESOURCE_CHARS) {
    *error = "default switches have " + std::to_string(text.size()) + " characters; at most 511 fit";
    return false;
  }
  for (char c : text) {
    if (c == '~' || c <= 0) {
      *error = "default switches may hold no \"~\" and only characters 1 to 127";
      return false;
    }
  }
  // The string table entry: a 16-bit length of 512, then 512 UTF-16 tildes.
  std::vector<uint8_t> pattern(2 + 2 * SELFPLAY_RESOURCE_CHARS);
  pattern[0] = SELFPLAY_RESOURCE_CHARS & 0xFF;
  pattern[1] = SELFPLAY_RESOURCE_CHARS >> 8;
  for (size_t i = 0; i < SELFPLAY_RESOURCE_CHARS; ++i) pattern[2 + 2 * i] = '~';
  std::vector<uint8_t>& b = *image;
  size_t found = 0, count = 0;
  // Checks every offset and counts the matches, so a placeholder found twice is refused rather
  // than patching the first one. Comparing the first byte before memcmp skips most positions
  // quickly.
  for (size_t i = 0; i + pattern.size() <= b.size(); ++i) {
    if (b[i] == pattern[0] && std::memcmp(&b[i], pattern.data(), pattern.size()) == 0) {
      found = i;
      ++count;
    }
  }
  if (count != 1) {
    *error = count == 0 ? "no 512-tilde string resource in the image (already written?)"
                        : "more than one 512-tilde string in the image";
    return false;
  }
  // Each character is written as a UTF-16 unit with a zero high byte, starting after the 2-byte
  // length. The tildes after the text stay, so "/L" replaces only the first two of them.
  uint8_t* chars = &b[found + 2];
  for (size_t i = 0; i < text.size(); ++i) {
    chars[2 * i] = static_cast<uint8_t>(text[i]);
    chars[2 * i + 1] = 0;
  }
  return true;
}

// Copies the player, patches its embedded command line, writes the defaults when given, then
// appends the movie. The command line begins with ":" and the player's size, which is the offset
// where the movie starts in the output. For example, a 40000-byte player with switches "/L" gives
// ":40000 /L".
bool selfplay_build_image(const std::vector<uint8_t>& player, const std::vector<uint8_t>& movie,
                          const std::string& switches, const std::string& defaults,
                          std::vector<uint8_t>* out, std::string* error) {
  // Only the three-byte "VXL" start is checked, with at least four bytes present.
  if (movie.size() < 4 || std::memcmp(movie.data(), "VXL", 3) != 0) {
    *error = "the movie is not a Vexilor file";
    return false;
  }
  std::vector<uint8_t> image = player;
  std::string text = ":" + std::to_string(player.size());
  if (!switches.empty()) text += " " + switches;
  if (!selfplay_patch_image(&image, text, error)) return false;
  if (!defaults.empty() && !selfplay_write_default_switches(&image, defaults, error)) return false;
  image.insert(image.end(), movie.begin(), movie.end());
  *out = std::move(image);
  return true;
}

const char VEXIL_SELFPLAY_USAGE[] =
    "usage: vexil selfplay PLAYER.exe MOVIE.vxl OUT.exe [SWITCHES...] [--defaults \"SWITCHES\"]\n"
    "  writes a copy of the player with the movie appended, which plays it when started\n"
    "  SWITCHES               player switches stored with the movie in the embedded command line\n"
    "  --defaults \"SWITCHES\"  default switches stored in the player's string resource 1\n";

// Arguments from argv[4] on are joined with spaces as switches, except --defaults, which takes the
// next argument whole. Exit status is 2 for usage errors and 1 when reading, building or writing
// fails.
int vexil_selfplay_main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs(VEXIL_SELFPLAY_USAGE, stderr);
    return 2;
  }
  std::string switches, defaults;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--defaults") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vexil selfplay: --defaults needs the switches\n");
        return 2;
      }
      defaults = argv[++i];
    } else {
      if (!switches.empty()) switches += " ";
      switches += argv[i];
    }
  }
  std::vector<uint8_t> player, movie, out;
  if (!file_read_whole(argv[1], &player)) {
    std::fprintf(stderr, "vexil selfplay: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!file_read_whole(argv[2], &movie)) {
    std::fprintf(stderr, "vexil selfplay: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string error;
  if (!selfplay_build_image(player, movie, switches, defaults, &out, &error)) {
    std::fprintf(stderr, "vexil selfplay: %s\n", error.c_str());
    return 1;
  }
  // An image larger than 0xFFFFFFFF bytes is refused before writing and reported as a write
  // failure.
  if (out.size() > 0xFFFFFFFFu || !file_write_whole(argv[3], out)) {
    std::fprintf(stderr, "vexil selfplay: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
