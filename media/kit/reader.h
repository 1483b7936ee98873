// The bytes of a picture file, read in order or from any position, from a file or from memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/kit/buffer.h"

struct ZLTFILE;

// Reads never go past the end of the file or the memory block: past it, read() returns a short count
// and byte() returns -1. One thread at a time.
class KitReader {
 public:
  // Over a memory block the caller keeps alive.
  KitReader(const uint8_t* data, size_t size);
  // Over nothing until open() succeeds.
  KitReader();
  ~KitReader();
  KitReader(const KitReader&) = delete;
  KitReader& operator=(const KitReader&) = delete;

  // Opens a file for reading; false when it cannot be opened.
  bool open(const char* name);

  uint64_t size() const { return size_; }
  uint64_t tell() const { return window_pos_ + static_cast<uint64_t>(cur_ - window_); }
  // Moves to a position; false (and the position unchanged) past the end.
  bool seek(uint64_t position);
  bool skip(uint64_t count) { return count <= size_ - tell() && seek(tell() + count); }
  // Copies up to n bytes; returns the count copied.
  size_t read(void* dest, size_t n);
  bool read_all(void* dest, size_t n) { return read(dest, n) == n; }
  // The next byte, or -1 at the end.
  int byte() { return cur_ < end_ ? *cur_++ : refill_byte(); }

 private:
  int refill_byte();
  bool fill(uint64_t position);

  const uint8_t* window_ = nullptr;  // bytes of the file from window_pos_ on
  const uint8_t* cur_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t window_pos_ = 0;
  uint64_t size_ = 0;
  ZLTFILE* file_ = nullptr;
  KitBuffer<uint8_t> buffer_;
};
