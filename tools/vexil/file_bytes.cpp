// Whole files for the tool's commands: byte vectors, and outputs that would overwrite an input.
#include "tools/vexil/file_bytes.h"

#include "platform/platform.h"

namespace {
// Closes the handle when it leaves scope, so each early return below still releases the file; an
// invalid handle is left alone.
struct FileCloser {
  PlatFile f;
  ~FileCloser() {
    if (f != PLAT_INVALID_FILE) plat_file_close(f);
  }
};
}  // namespace

// A negative size or one above 0x40000000 (1 GiB) fails before the vector is resized, and an empty
// file succeeds without a read.
bool file_read_whole(const std::string& path, std::vector<uint8_t>* out) {
  FileCloser in{plat_file_open_read(path.c_str())};
  if (in.f == PLAT_INVALID_FILE) return false;
  int64_t size = plat_file_size(in.f);
  if (size < 0 || size > 0x40000000) return false;
  out->resize(static_cast<size_t>(size));
  return size == 0 || plat_file_read(in.f, out->data(), static_cast<uint32_t>(size)) == size;
}

bool file_write_whole(const std::string& path, const std::vector<uint8_t>& bytes) {
  FileCloser out{plat_file_create(path.c_str())};
  if (out.f == PLAT_INVALID_FILE) return false;
  bool ok = bytes.empty() ||
            plat_file_write(out.f, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
  // The flush runs even after a short write, and either failure makes the result false.
  return plat_file_flush(out.f) && ok;
}

// Inputs are checked in order, and the first one with the same identity as out_path fills *why.
bool file_is_one_of(const std::string& out_path, const std::vector<std::string>& inputs, std::string* why) {
  for (const std::string& in : inputs) {
    if (!plat_file_same(in.c_str(), out_path.c_str())) continue;
    *why = in + " and " + out_path + " are the same file";
    return true;
  }
  return false;
}
