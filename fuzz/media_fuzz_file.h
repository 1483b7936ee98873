// Helper of the media fuzz targets: a scratch folder per fuzzing process, removed at exit, and writing
// an input into a file there.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace media_fuzz {

inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    std::string d = "/tmp/media_fuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all("/tmp/media_fuzz-" + std::to_string(getpid()), ec);
    });
    return d;
  }();
  return dir;
}

inline std::string write(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = scratch_dir() + "/" + name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return path;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  return path;
}

}  // namespace media_fuzz
