// Shared helpers of the test programs: scratch files, little-endian byte builders and a hash.
#include "support/testkit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/byteorder.h"

namespace testkit {

namespace {
// Shared test helpers. ScratchDir makes a uniquely named directory under the system temp path and
// removes it recursively when destroyed. The file helpers read and write whole files in binary
// mode, and the put_u* builders append little-endian values. fnv1a64 folds bytes into a running
// 64-bit FNV-1a hash. g_counter is shared by all ScratchDirs, so names differ within one process
// even when rand() repeats.
std::atomic<int> g_counter{0};
}

ScratchDir::ScratchDir() {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path();
  // create_directory reports false for a name that already exists, so the loop tries new names
  // until it gets a directory of its own.
  for (;;) {
    fs::path p = base / ("vexil-test-" + std::to_string(std::rand()) + "-" + std::to_string(g_counter++));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      dir_ = p.string();
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string ScratchDir::path(const std::string& name) const {
  return (std::filesystem::path(dir_) / name).string();
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty vector skips fwrite, so an empty file still counts as written.
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

void put_u8(std::vector<uint8_t>* out, uint32_t v) { out->push_back(static_cast<uint8_t>(v)); }
void put_u16(std::vector<uint8_t>* out, uint32_t v) { append_le16(out, v); }
void put_u32(std::vector<uint8_t>* out, uint32_t v) { append_le32(out, v); }

uint64_t fnv1a64(const void* data, size_t size, uint64_t seed) {
  const auto* p = static_cast<const uint8_t*>(data);
  // 0x100000001B3 is the 64-bit FNV prime. Each byte is xored in before the multiply, which wraps
  // modulo 2^64.
  for (size_t i = 0; i < size; ++i) seed = (seed ^ p[i]) * 0x100000001B3ull;
  return seed;
}

}  // namespace testkit
