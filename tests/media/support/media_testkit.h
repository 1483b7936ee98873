// Helpers of the media tests: GFileOpen with named arguments, a recorder of callback messages, raw frame
// files and RLA images made in memory, and a fake Zarn decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/input/gfile.h"

namespace mediakit {

// GFileOpen's arguments with their neutral values.
struct OpenArgs {
  uint32_t flags = 0;
  int32_t timing_num = 0, timing_den = 0, out_num = 0, out_den = 0;
  int32_t width = 0, height = 0, x = 0, y = 0, canvas_w = 0, canvas_h = 0;
  int32_t start = 0, end = 0;
  int32_t interval = 0, first = 0, entries = 256, shift = 0, system_colours = 2, dither = 2;
  const char* palette_file = nullptr;
  const char* status = nullptr;
  bool callback = true;  // record messages (Messages below)
};
GFILE* open(const std::string& name, const OpenArgs& args = OpenArgs());

// GFileGet with neutral filters.
bool get(GFILE* g);

// The messages the callback received since the last clear, and what it answers.
struct Message {
  std::string text;
  int32_t kind;
};
struct Messages {
  static std::vector<Message>& all();
  static void clear();
  // The callback answers 1 (stop) to the n-th message from now (0: never).
  static void stop_at(int n);
  // Texts of the given kind.
  static std::vector<std::string> of_kind(int32_t kind);
};
uint8_t VEXIL_API record_message(const char* text, int32_t kind);

// A raw frame file: frames of width × height pixels, each with an optional palette record before it.
struct RawFrame {
  std::vector<uint8_t> pixels;   // empty: a record with tag 2 (keep the previous pixels)
  std::vector<uint8_t> palette;  // 768 bytes, or empty for none
};
std::vector<uint8_t> rawb_bytes(uint32_t width, uint32_t height, int32_t rate_code, const std::vector<RawFrame>& frames,
                                uint32_t stated_frames = 0 /* 0: frames.size() */);
// Frame i filled with value base + i, with a grey palette on the first frame.
std::vector<RawFrame> numbered_frames(uint32_t width, uint32_t height, uint32_t count, uint8_t base = 0);
std::vector<uint8_t> grey_palette();

// A canvas pixel of a GFILE's 32-bit or 8-bit output.
uint32_t pixel32(const GFILE* g, int32_t x, int32_t y);
uint8_t pixel8(const GFILE* g, int32_t x, int32_t y);

// Channel values of the 32-bit canvas's top-left width × height pixels that differ by more than
// tolerance from want (rows top-down of red, green, blue, and alpha when channels is 4); *worst gets the
// largest difference.
int mismatches(const GFILE* g, const std::vector<uint8_t>& want, int32_t width, int32_t height, int channels,
               int tolerance, int* worst);

// The fake Zarn decoder: movies named "*.zrn" whose name holds "fake"; frame i of w × h is filled with
// 0xAARRGGBB = alpha << 24 | i (alpha 0x80 when the movie has alpha, else 0). Installs itself for the
// life of the object.
struct FakeZarn {
  FakeZarn(int32_t width, int32_t height, uint32_t frames, bool alpha, uint32_t tracks = 0);
  ~FakeZarn();
  static int crash_at_frame;  // a copy of this frame faults on purpose (-1: none); Windows only
  static uint32_t opens, decodes, copies, full_copies, first_frames;
};

}  // namespace mediakit
