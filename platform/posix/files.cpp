// POSIX files behind the platform file interface.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
// PlatFile holds the descriptor widened to intptr_t, so narrowing back to int recovers it, and
// PLAT_INVALID_FILE narrows to -1.
int fd_of(PlatFile f) { return static_cast<int>(f); }

PlatFile open_with(const char* name, int mode, int perms) {
  if (!name) return PLAT_INVALID_FILE;
  int fd;
  // The open is retried while a signal interrupts it (EINTR); any other failure gives
  // PLAT_INVALID_FILE.
  do {
    fd = ::open(name, mode | O_CLOEXEC, perms);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PLAT_INVALID_FILE;
  struct stat st;
  // POSIX lets a directory be opened read-only, so a directory is closed and refused here; a
  // failed fstat is refused the same way.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return PLAT_INVALID_FILE;
  }
  return fd;
}
}  // namespace

PlatFile plat_file_open_read(const char* name) {
  PlatFile f = open_with(name, O_RDONLY, 0);
#ifdef POSIX_FADV_SEQUENTIAL
  // The sequential-read hint is only advice and its result is ignored; it is compiled only where
  // the system defines POSIX_FADV_SEQUENTIAL.
  if (f != PLAT_INVALID_FILE) posix_fadvise(fd_of(f), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return f;
}

PlatFile plat_file_create(const char* name) { return open_with(name, O_RDWR | O_CREAT | O_TRUNC, 0644); }

PlatFile plat_file_open_update(const char* name) { return open_with(name, O_RDWR, 0); }

uint32_t plat_file_read(PlatFile f, void* buffer, uint32_t n) {
  if (f == PLAT_INVALID_FILE) return 0;
  uint32_t done = 0;
  // read may return fewer bytes than asked, so the loop goes on until n bytes arrive, end of file
  // (0) or an error; only those last two make the count short.
  while (done < n) {
    ssize_t got = ::read(fd_of(f), static_cast<char*>(buffer) + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

uint32_t plat_file_write(PlatFile f, const void* buffer, uint32_t n) {
  if (f == PLAT_INVALID_FILE) return 0;
  uint32_t done = 0;
  // Short writes are resumed and EINTR retried as for reads; on any other failure the bytes
  // written so far are returned.
  while (done < n) {
    ssize_t put = ::write(fd_of(f), static_cast<const char*>(buffer) + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<uint32_t>(put);
  }
  return done;
}

int64_t plat_file_seek(PlatFile f, int64_t offset, PlatSeek whence) {
  if (f == PLAT_INVALID_FILE) return -1;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // whence indexes kWhence, whose order matches the PlatSeek values 0, 1 and 2.
  off_t r = ::lseek(fd_of(f), static_cast<off_t>(offset), kWhence[whence]);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t plat_file_tell(PlatFile f) { return plat_file_seek(f, 0, PLAT_SEEK_CUR); }

int64_t plat_file_size(PlatFile f) {
  struct stat st;
  if (f == PLAT_INVALID_FILE || fstat(fd_of(f), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool plat_file_flush(PlatFile f) { return f != PLAT_INVALID_FILE && ::fsync(fd_of(f)) == 0; }

void plat_file_close(PlatFile f) {
  if (f != PLAT_INVALID_FILE) ::close(fd_of(f));
}

bool plat_file_delete(const char* name) { return name && ::unlink(name) == 0; }

bool plat_file_same(const char* a, const char* b) {
  struct stat sa, sb;
  // stat follows symbolic links, so links and hard links to one file match on device and inode.
  if (!a || !b || ::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
