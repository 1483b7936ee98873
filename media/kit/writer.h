// Writing a picture file: buffered output that remembers a failed write, and removes a file that could
// not be written completely.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZLTFILE;

class KitWriter {
 public:
  KitWriter() = default;
  ~KitWriter();  // a writer not finished removes its file
  KitWriter(const KitWriter&) = delete;
  KitWriter& operator=(const KitWriter&) = delete;

  bool create(const char* name);
  void put(const void* data, size_t n);
  void put8(uint32_t v);
  void put_le16(uint32_t v);
  void put_le32(uint32_t v);
  uint64_t tell() const;
  // Rewrites bytes already written at an earlier position, then returns to the end.
  void patch(uint64_t position, const void* data, size_t n);
  // Closes the file: KIT_OK, or KIT_WRITE_ERROR with the file removed.
  int finish();

 private:
  void abandon();

  ZLTFILE* file_ = nullptr;
  char name_[260] = {};
  bool failed_ = false;
};
