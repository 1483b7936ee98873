// Shared helpers of the test programs: scratch files, little-endian byte builders and a hash.
#pragma once

#include <cstddef>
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

// 64-bit FNV-1a of a byte string, for pinning decoded output; chain calls through seed.
uint64_t fnv1a64(const void* data, size_t size, uint64_t seed = 0xCBF29CE484222325ull);

}  // namespace testkit
