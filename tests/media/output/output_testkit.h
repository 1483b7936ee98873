// Helpers of the output writer's tests: OGFileCreate with named arguments, frames made in memory
// (8-bit with a palette, or 32-bit, at any pitch), the pictures they should become, and a recorder of
// the overwrite question.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/output/ogfile.h"

namespace outkit {

struct CreateArgs {
  uint32_t frame_count = 3;
  int32_t rate_num = 15, rate_den = 1;
  int32_t width = 13, height = 7, pitch = 0;  // pitch 0: the width
  bool true_colour = false;
  uint32_t flags = OGFILE_OVERWRITE;
  bool callback = true;  // messages go to mediakit::Messages
  void* parent = nullptr;
};
OGFILE* create(const std::string& name, const CreateArgs& args = CreateArgs());

// A frame as the writer takes it: pixels (8-bit indices or 0x00RRGGBB words) at the pitch, and for
// 8-bit frames a palette of 256 × (red, green, blue).
struct Frame {
  int32_t width = 0, height = 0, pitch = 0;
  bool true_colour = false;
  std::vector<uint8_t> pixels;   // pitch × height × (1 or 4) bytes; padding filled with 0xEE
  std::vector<uint8_t> palette;  // 768 bytes (8-bit frames)
  // The picture as red, green, blue bytes, top row first, width columns.
  std::vector<uint8_t> rgb() const;
  // Rows as an uncompressed AVI frame stores them: bottom-up, 8 or 24 bits, padded to 4 bytes.
  std::vector<uint8_t> dib_rows(int32_t bits) const;
};
// Frame number n of a moving pattern (gradients, noise, flat runs); the palette's entries depend on n
// when palette_step is set.
Frame make_frame(const CreateArgs& args, uint32_t n, bool palette_step = false);

// Puts the frame.
void put(OGFILE* o, const Frame& f);

// The overwrite question: the names asked and the answer given (installed for the life of the object).
struct OverwriteRecorder {
  explicit OverwriteRecorder(bool answer);
  ~OverwriteRecorder();
  static std::vector<std::string> asked;
  static std::vector<int> in_dialog;
  static bool answer;
};

// AVI files written uncompressed without asking (the system's compression dialog stays shut), for the
// life of the object.
struct UncompressedAvi {
  UncompressedAvi();
  ~UncompressedAvi();
};

// 16-bit stereo sound whose sample frame i holds i in the left channel and its complement in the right,
// from frame first on, bytes long (a partial frame at the end is cut).
std::vector<uint8_t> stereo_ramp(uint32_t first, uint32_t bytes);

// The names of the files in a directory, sorted.
std::vector<std::string> list_dir(const std::string& dir);

}  // namespace outkit
