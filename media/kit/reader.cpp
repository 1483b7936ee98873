// The picture-file reader: a memory block as one window, or a file through a 64 KiB window.
#include "media/kit/reader.h"

#include <cstring>

#include "util/zltfile.h"

namespace {
// Most file bytes that one fill() brings into the window.
constexpr uint32_t kWindow = 65536;
}

// The block is one window at position 0 and file_ stays null, so its end is final; a null block
// reads as empty, with size 0.
KitReader::KitReader(const uint8_t* data, size_t size)
    : window_(data), cur_(data), end_(data ? data + size : data), size_(data ? size : 0) {}

KitReader::KitReader() = default;

KitReader::~KitReader() { ZLTFileClose(file_); }

bool KitReader::open(const char* name) {
  // A reader already over a file refuses a second open.
  if (!name || file_) return false;
  buffer_ = kit_alloc<uint8_t>(kWindow);
  if (!buffer_) return false;
  // Unbuffered: the window here is the only buffer.
  file_ = ZLTFileOpen(0, name, ZLTFILE_READ);
  if (!file_) return false;
  size_ = ZLTFileSize(file_);
  return fill(0);
}

// Reads min(size_ - position, kWindow) bytes there. For example, size 100000 at position 65536
// gives 34464. A short or empty read still succeeds, leaving cur_ == end_ for callers to check.
bool KitReader::fill(uint64_t position) {
  if (!file_) return false;
  ZLTFileSetPos(file_, position);
  const uint64_t left = size_ - position;
  const uint32_t want = left < kWindow ? static_cast<uint32_t>(left) : kWindow;
  const uint32_t got = want ? ZLTFileGet(file_, buffer_.get(), want) : 0;
  window_ = buffer_.get();
  window_pos_ = position;
  cur_ = window_;
  end_ = window_ + got;
  return true;
}

bool KitReader::seek(uint64_t position) {
  if (position > size_) return false;
  // Inside the window, its end included, only cur_ moves; seek(size_) is allowed.
  if (position >= window_pos_ && position <= window_pos_ + static_cast<uint64_t>(end_ - window_)) {
    cur_ = window_ + (position - window_pos_);
    return true;
  }
  return fill(position);
}

int KitReader::refill_byte() {
  if (!file_ || tell() >= size_) return -1;
  if (!fill(tell()) || cur_ == end_) return -1;
  return *cur_++;
}

size_t KitReader::read(void* dest, size_t n) {
  auto* out = static_cast<uint8_t*>(dest);
  size_t done = 0;
  while (done < n) {
    if (cur_ == end_) {
      if (!file_ || tell() >= size_ || !fill(tell()) || cur_ == end_) break;
    }
    size_t take = static_cast<size_t>(end_ - cur_);
    if (take > n - done) take = n - done;
    std::memcpy(out + done, cur_, take);
    cur_ += take;
    done += take;
  }
  return done;
}
