// Raw frame files ("RAWB"): 8-bit frames with palette records, read as a stream and written back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Rate code of the file header: > 0 is the frame period in 10-microsecond units, < 0 minus the period
// in milliseconds, 0 no timing.
struct RawbHeader {
  uint32_t frame_count = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t rate_code = 0;
};

// Reads frames one at a time. The palette and pixels of the current frame stay valid until the next
// call; a frame whose record keeps the previous pixels returns them unchanged.
class RawbReader {
 public:
  RawbReader() = default;
  ~RawbReader();
  RawbReader(const RawbReader&) = delete;
  RawbReader& operator=(const RawbReader&) = delete;

  // Opens the file and reads its header. On failure returns false and sets error().
  bool open(const std::string& path);
  // Goes back to the first frame.
  bool rewind();
  // Reads the next frame. Returns false at the end (after frame_count frames) or on damage (error()).
  bool next(bool* palette_changed);

  const RawbHeader& header() const { return header_; }
  const uint8_t* palette() const { return palette_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& why);
  FILE* file_ = nullptr;
  RawbHeader header_;
  uint32_t next_frame_ = 0;
  uint8_t palette_[768] = {};
  std::vector<uint8_t> pixels_;
  std::string error_;
};

// Writes a raw frame file. The frame count is patched into the header by finish().
class RawbWriter {
 public:
  RawbWriter() = default;
  ~RawbWriter();
  RawbWriter(const RawbWriter&) = delete;
  RawbWriter& operator=(const RawbWriter&) = delete;

  bool open(const std::string& path, uint32_t width, uint32_t height, int32_t rate_code);
  bool put_palette(const uint8_t palette[768]);
  bool put_frame(const uint8_t* pixels);  // width * height bytes, rows top to bottom
  bool finish();

 private:
  FILE* file_ = nullptr;
  uint32_t width_ = 0, height_ = 0, frames_ = 0;
};

// Largest width or height a raw frame file may declare.
constexpr uint32_t RAWB_MAX_SIDE = 16384;
