// Raw frame files ("RAWB"): 8-bit frames with palette records, read as a stream and written back.
#include "tools/vexil/rawb.h"

#include <cstring>

#include "platform/byteorder.h"

namespace {
// Reads a little-endian 32-bit value. On a short read it fails and leaves *v unchanged.
bool read_u32(FILE* f, uint32_t* v) {
  uint8_t b[4];
  if (fread(b, 1, 4, f) != 4) return false;
  *v = load_le32(b);
  return true;
}
bool write_u32(FILE* f, uint32_t v) {
  uint8_t b[4];
  store_le32(b, v);
  return fwrite(b, 1, 4, f) == 4;
}
// Records begin after the 4-byte magic and four 32-bit header fields: 4 + 4*4 = 20.
constexpr long kRecordsStart = 20;
}  // namespace

RawbReader::~RawbReader() {
  if (file_) fclose(file_);
}

bool RawbReader::fail(const std::string& why) {
  error_ = why;
  return false;
}

// The pixel buffer is sized once at width x height. Each side is limited to RAWB_MAX_SIDE (16384),
// so the buffer is at most 268435456 bytes. The frame count is not checked against the file length
// here; next reports a file that ends early.
bool RawbReader::open(const std::string& path) {
  file_ = fopen(path.c_str(), "rb");
  if (!file_) return fail("cannot open " + path);
  char magic[4];
  uint32_t rate = 0;
  if (fread(magic, 1, 4, file_) != 4 || memcmp(magic, "RAWB", 4) != 0)
    return fail(path + " is not a raw frame file");
  if (!read_u32(file_, &header_.frame_count) || !read_u32(file_, &header_.width) ||
      !read_u32(file_, &header_.height) || !read_u32(file_, &rate))
    return fail(path + ": header is cut short");
  header_.rate_code = static_cast<int32_t>(rate);
  if (header_.width == 0 || header_.height == 0 || header_.width > RAWB_MAX_SIDE ||
      header_.height > RAWB_MAX_SIDE)
    return fail(path + ": frame size " + std::to_string(header_.width) + "x" +
                std::to_string(header_.height) + " is out of range");
  pixels_.assign(static_cast<size_t>(header_.width) * header_.height, 0);
  return true;
}

// Clears the palette and pixels as well as the position, so a replay starts from the same zeroed
// state as a fresh open.
bool RawbReader::rewind() {
  if (!file_ || fseek(file_, kRecordsStart, SEEK_SET) != 0) return fail("cannot rewind");
  next_frame_ = 0;
  memset(palette_, 0, sizeof palette_);
  std::fill(pixels_.begin(), pixels_.end(), 0);
  return true;
}

// Any number of palette records (tag 0) before a frame are absorbed inside the loop. The first
// nonzero tag ends the frame.
bool RawbReader::next(bool* palette_changed) {
  *palette_changed = false;
  if (!file_ || next_frame_ >= header_.frame_count) return false;
  for (;;) {
    uint32_t tag;
    if (!read_u32(file_, &tag))
      return fail("file ends before frame " + std::to_string(next_frame_ + 1) + " of " +
                  std::to_string(header_.frame_count));
    if (tag == 0) {
      if (fread(palette_, 1, 768, file_) != 768) return fail("palette record is cut short");
      *palette_changed = true;
      continue;
    }
    // Tag 1 carries a full width x height frame. Any other nonzero tag counts as a frame with no
    // data and leaves the previous pixels in place.
    if (tag == 1 && fread(pixels_.data(), 1, pixels_.size(), file_) != pixels_.size())
      return fail("pixels of frame " + std::to_string(next_frame_ + 1) + " are cut short");
    ++next_frame_;
    return true;
  }
}

RawbWriter::~RawbWriter() {
  if (file_) fclose(file_);
}

// Writes 0 as the frame count for now; finish patches in the real count. rate_code is stored as
// its unsigned bit pattern.
bool RawbWriter::open(const std::string& path, uint32_t width, uint32_t height, int32_t rate_code) {
  file_ = fopen(path.c_str(), "wb");
  if (!file_) return false;
  width_ = width;
  height_ = height;
  return fwrite("RAWB", 1, 4, file_) == 4 && write_u32(file_, 0) && write_u32(file_, width) &&
         write_u32(file_, height) && write_u32(file_, static_cast<uint32_t>(rate_code));
}

bool RawbWriter::put_palette(const uint8_t palette[768]) {
  return file_ && write_u32(file_, 0) && fwrite(palette, 1, 768, file_) == 768;
}

bool RawbWriter::put_frame(const uint8_t* pixels) {
  size_t n = static_cast<size_t>(width_) * height_;
  if (!file_ || !write_u32(file_, 1) || fwrite(pixels, 1, n, file_) != n) return false;
  ++frames_;
  return true;
}

bool RawbWriter::finish() {
  if (!file_) return false;
  // Offset 4 is the frame count field after the magic. The file is closed even when patching
  // fails, and the result reports either failure.
  bool ok = fseek(file_, 4, SEEK_SET) == 0 && write_u32(file_, frames_);
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}
