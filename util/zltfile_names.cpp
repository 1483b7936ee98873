// The name-based members of the ZLTFile family: erase, rename and (outside Windows, where
// zltfile_time_win32.cpp works on the handle) file times, on the standard library's file-system layer.
#include <chrono>
#include <filesystem>
#include <system_error>

#include "util/zltfile.h"

namespace fs = std::filesystem;

namespace {

#if !defined(_WIN32)
// Seconds between 1601-01-01 (Windows file times) and 1970-01-01.
constexpr int64_t kFileTimeToUnixSeconds = 11644473600LL;
constexpr int64_t kHundredNsPerSecond = 10000000LL;
// Times outside about 1880..2460 are not representable by the standard file clock; they are refused.
constexpr int64_t kLimitUnixSeconds = 2700000000LL;

// The file clock's epoch relative to the Unix epoch, in whole seconds (the standard libraries place it
// a whole number of seconds away; rounding removes the gap between the two now() calls).
std::chrono::seconds file_clock_offset() {
  using namespace std::chrono;
  auto file_now = duration_cast<milliseconds>(fs::file_time_type::clock::now().time_since_epoch());
  auto sys_now = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  int64_t diff_ms = (file_now - sys_now).count();
  return seconds(diff_ms >= 0 ? (diff_ms + 500) / 1000 : -((-diff_ms + 500) / 1000));
}

#endif

bool exists(const char* name) {
  std::error_code ec;
  return fs::symlink_status(fs::path(name), ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

extern "C" {

#if !defined(_WIN32)
uint32_t VEXIL_API ZLTFileGetTime(ZLTFILE* h) {
  using namespace std::chrono;
  if (!h || h->os_handle == PLAT_INVALID_FILE) return 0;
  std::error_code ec;
  fs::file_time_type t = fs::last_write_time(fs::path(h->name), ec);
  if (ec) return 0;
  auto since_file_epoch = duration_cast<nanoseconds>(t.time_since_epoch());
  int64_t unix_ns = (since_file_epoch - duration_cast<nanoseconds>(file_clock_offset())).count();
  int64_t unix_100ns = unix_ns >= 0 ? unix_ns / 100 : -((-unix_ns + 99) / 100);
  int64_t file_time = unix_100ns + kFileTimeToUnixSeconds * kHundredNsPerSecond;
  if (file_time < 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(file_time) >> 32);
}

void VEXIL_API ZLTFileSetTime(ZLTFILE* h, uint32_t time) {
  using namespace std::chrono;
  ZLTFileFlush(h, 0);
  if (!h || h->os_handle == PLAT_INVALID_FILE) return;
  // Whole seconds, rounded up, so that file systems keeping only seconds still read back the same
  // high 32 bits (one step of them is about 429.5 seconds).
  uint64_t file_time = static_cast<uint64_t>(time) << 32;
  int64_t seconds_since_1601 = static_cast<int64_t>((file_time + kHundredNsPerSecond - 1) / kHundredNsPerSecond);
  int64_t unix_seconds = seconds_since_1601 - kFileTimeToUnixSeconds;
  if (unix_seconds > kLimitUnixSeconds || unix_seconds < -kLimitUnixSeconds) return;
  auto since_file_epoch = seconds(unix_seconds) + file_clock_offset();
  fs::file_time_type t(duration_cast<fs::file_time_type::duration>(since_file_epoch));
  std::error_code ec;
  fs::last_write_time(fs::path(h->name), t, ec);
}
#endif

int32_t VEXIL_API ZLTFileErase(const char* name) {
  if (!name) return 2;
  if (plat_file_delete(name)) return 0;
  return exists(name) ? 2 : 1;
}

int32_t VEXIL_API ZLTFileRename(const char* new_name, const char* old_name) {
  if (!new_name || !old_name) return 2;
  if (!exists(old_name)) return 1;
  if (exists(new_name)) return 2;
  std::error_code ec;
  fs::rename(fs::path(old_name), fs::path(new_name), ec);
  return ec ? 2 : 0;
}

}  // extern "C"
