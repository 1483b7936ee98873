// The picture-file writer over the library's buffered file handle.
#include "media/kit/writer.h"

#include <cstring>

#include "media/kit/kit.h"
#include "util/byteorder.h"
#include "util/zltfile.h"

namespace {
constexpr int32_t kBuffer = 65536;
}

KitWriter::~KitWriter() { abandon(); }

bool KitWriter::create(const char* name) {
  // Refuses a null name, a writer that already has a file open, or a name that would not fit in
  // name_ with its terminating NUL; abandon needs the stored name to erase the file.
  if (!name || file_ || std::strlen(name) >= sizeof name_) return false;
  file_ = ZLTFileCreate(kBuffer, name);
  if (!file_) return false;
  std::strcpy(name_, name);
  failed_ = false;
  return true;
}

void KitWriter::put(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (file_ && n > 0) {
    // Writes in chunks of at most 2^30 bytes so each count fits the 32-bit count ZLTFilePut takes;
    // 3 GiB goes as three calls. A short write only sets failed_, which finish reports.
    const uint32_t chunk = n > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(n);
    if (ZLTFilePut(file_, p, chunk) != chunk) failed_ = true;
    p += chunk;
    n -= chunk;
  }
}

void KitWriter::put8(uint32_t v) {
  const uint8_t b = static_cast<uint8_t>(v);
  put(&b, 1);
}

void KitWriter::put_le16(uint32_t v) {
  uint8_t b[2];
  store_le16(b, v);
  put(b, 2);
}

void KitWriter::put_le32(uint32_t v) {
  uint8_t b[4];
  store_le32(b, v);
  put(b, 4);
}

uint64_t KitWriter::tell() const { return file_ ? ZLTFileGetPos(file_) : 0; }

void KitWriter::patch(uint64_t position, const void* data, size_t n) {
  if (!file_) return;
  // Puts the handle back at the position the first seek reports, so later puts go on where they
  // left off.
  const uint64_t end = ZLTFileSetPos(file_, position);
  put(data, n);
  ZLTFileSetPos(file_, end);
}

int KitWriter::finish() {
  if (!file_) return KIT_WRITE_ERROR;
  ZLTFileFlush(file_, 0);
  // Flushes first, so a failure in the buffered tail shows in write_error too.
  if (failed_ || file_->write_error) {
    abandon();
    return KIT_WRITE_ERROR;
  }
  ZLTFileClose(file_);
  file_ = nullptr;
  return KIT_OK;
}

// Does nothing once finish has closed the file, so the destructor erases only files never
// finished.
void KitWriter::abandon() {
  if (!file_) return;
  ZLTFileClose(file_);
  file_ = nullptr;
  ZLTFileErase(name_);
}
