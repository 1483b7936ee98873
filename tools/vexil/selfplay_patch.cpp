// Writing the embedded command line of a player image, and the patch-selfplay subcommand.
#include "tools/vexil/selfplay_patch.h"

#include <cstdio>
#include <cstring>

#include "tools/vexil/commands.h"
#include "tools/vexil/file_bytes.h"

namespace {
// Both markers are exactly eight bytes; the search compares only kMarker bytes, so the arrays'
// trailing NULs are never part of a match.
const char kHead[] = "SELFPLAY";
const char kTail[] = "VEXILOR!";
constexpr size_t kMarker = 8;
// One whole block is 8 + 208 + 8 = 224 bytes, and the scan below stops once fewer than that remain
// from offset i.
constexpr size_t kBlock = kMarker + SELFPLAY_FIELD_SIZE + kMarker;
}  // namespace

bool selfplay_patch_image(std::vector<uint8_t>* image, const std::string& text, std::string* error) {
  // The text must leave room for its terminating NUL, so 207 characters are accepted and 208 are
  // refused.
  if (text.size() >= SELFPLAY_FIELD_SIZE) {
    *error = "the text has " + std::to_string(text.size()) + " characters; at most " +
             std::to_string(SELFPLAY_FIELD_SIZE - 1) + " fit";
    return false;
  }
  // An embedded NUL would cut the command line short wherever the field is read as a C string.
  if (text.find('\0') != std::string::npos) {
    *error = "the text contains a NUL character";
    return false;
  }
  std::vector<uint8_t>& b = *image;
  size_t found = 0, count = 0;
  // Every byte offset is tried, and the scan continues after a hit so that a second block is
  // counted; both markers must sit at their fixed distance for an offset to count.
  for (size_t i = 0; i + kBlock <= b.size(); ++i) {
    if (std::memcmp(&b[i], kHead, kMarker) == 0 &&
        std::memcmp(&b[i + kMarker + SELFPLAY_FIELD_SIZE], kTail, kMarker) == 0) {
      found = i;
      ++count;
    }
  }
  // Nothing has been written yet on any failure path, so the image stays unchanged whenever false
  // is returned.
  if (count != 1) {
    *error = count == 0 ? "no self-play block in the image" : "more than one self-play block in the image";
    return false;
  }
  uint8_t* field = &b[found + kMarker];
  // The whole field is zero-filled first, so no tail of a longer earlier text survives after the
  // new NUL.
  std::memset(field, 0, SELFPLAY_FIELD_SIZE);
  std::memcpy(field, text.data(), text.size());
  return true;
}

bool selfplay_patch_file(const std::string& in_path, const std::string& out_path, const std::string& text,
                         std::string* error) {
  std::vector<uint8_t> image;
  if (!file_read_whole(in_path, &image)) {
    *error = "cannot read " + in_path;
    return false;
  }
  // The whole file is in memory before writing starts, which is why out_path may name the same
  // file as in_path.
  if (!selfplay_patch_image(&image, text, error)) return false;
  if (!file_write_whole(out_path, image)) {
    *error = "cannot write " + out_path;
    return false;
  }
  return true;
}

const char VEXIL_PATCH_SELFPLAY_USAGE[] =
    "usage: vexil patch-selfplay IN.exe OUT.exe \"switches and names\"\n"
    "  writes a copy of the player whose embedded command line holds the text (OUT.exe may be IN.exe)\n";

int vexil_cmd_patch_selfplay(int argc, char** argv) {
  if (argc != 4) {
    std::fputs(VEXIL_PATCH_SELFPLAY_USAGE, stderr);
    return 2;
  }
  std::string error;
  if (!selfplay_patch_file(argv[1], argv[2], argv[3], &error)) {
    std::fprintf(stderr, "vexil patch-selfplay: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
