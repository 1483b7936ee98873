// Shared helpers of the test programs: scratch files and little-endian byte builders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A fresh, empty directory for one test, removed with its contents when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // The path of a file inside the directory.
  std::string path(const std::string& name) const;

 private:
  std::string dir_;
};

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

// Appends little-endian values to a byte vector.
void put_u8(std::vector<uint8_t>* out, uint32_t v);
void put_u16(std::vector<uint8_t>* out, uint32_t v);
void put_u32(std::vector<uint8_t>* out, uint32_t v);

}  // namespace testkit
