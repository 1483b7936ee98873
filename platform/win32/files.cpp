// Windows files behind the platform file interface.
#include <windows.h>

#include "platform/platform.h"

namespace {
HANDLE h_of(PlatFile f) { return reinterpret_cast<HANDLE>(f); }
// f_of turns INVALID_HANDLE_VALUE into PLAT_INVALID_FILE, so callers test one value on both
// systems.
PlatFile f_of(HANDLE h) { return h == INVALID_HANDLE_VALUE ? PLAT_INVALID_FILE : reinterpret_cast<PlatFile>(h); }
}  // namespace

PlatFile plat_file_open_read(const char* name) {
  if (!name) return PLAT_INVALID_FILE;
  // While the file is open, others may read it but not write or delete it;
  // FILE_FLAG_SEQUENTIAL_SCAN is the sequential-read hint.
  return f_of(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

PlatFile plat_file_create(const char* name) {
  if (!name) return PLAT_INVALID_FILE;
  // CREATE_ALWAYS truncates an existing file or makes a new one; read access is granted as well,
  // matching O_RDWR on POSIX.
  return f_of(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

PlatFile plat_file_open_update(const char* name) {
  if (!name) return PLAT_INVALID_FILE;
  // OPEN_EXISTING fails for a missing file instead of creating it, and the contents are kept.
  return f_of(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

uint32_t plat_file_read(PlatFile f, void* buffer, uint32_t n) {
  DWORD got = 0;
  // A single ReadFile call; the count it reports may be below n, and a failed call returns 0.
  if (f == PLAT_INVALID_FILE || !ReadFile(h_of(f), buffer, n, &got, nullptr)) return 0;
  return got;
}

uint32_t plat_file_write(PlatFile f, const void* buffer, uint32_t n) {
  DWORD put = 0;
  // A single WriteFile call; a failed call returns 0 and a successful one the count WriteFile
  // reports.
  if (f == PLAT_INVALID_FILE || !WriteFile(h_of(f), buffer, n, &put, nullptr)) return 0;
  return put;
}

int64_t plat_file_seek(PlatFile f, int64_t offset, PlatSeek whence) {
  static const DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER to, now;
  to.QuadPart = offset;
  // kMethod follows the PlatSeek order, and SetFilePointerEx writes the new absolute position into
  // now.
  if (f == PLAT_INVALID_FILE || !SetFilePointerEx(h_of(f), to, &now, kMethod[whence])) return -1;
  return now.QuadPart;
}

int64_t plat_file_tell(PlatFile f) { return plat_file_seek(f, 0, PLAT_SEEK_CUR); }

int64_t plat_file_size(PlatFile f) {
  LARGE_INTEGER size;
  if (f == PLAT_INVALID_FILE || !GetFileSizeEx(h_of(f), &size)) return -1;
  return size.QuadPart;
}

bool plat_file_flush(PlatFile f) { return f != PLAT_INVALID_FILE && FlushFileBuffers(h_of(f)); }

void plat_file_close(PlatFile f) {
  if (f != PLAT_INVALID_FILE) CloseHandle(h_of(f));
}

bool plat_file_delete(const char* name) { return name && DeleteFileA(name); }

namespace {
// The volume and file number of an existing file (or directory), opened without access rights.
bool file_identity(const char* name, BY_HANDLE_FILE_INFORMATION* info) {
  // Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens files and directories for queries only, and
  // sharing every mode lets this succeed while others hold the file open.
  HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return ok;
}
}  // namespace

bool plat_file_same(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!a || !b || !file_identity(a, &ia) || !file_identity(b, &ib)) return false;
  // Volume serial number and both halves of the 64-bit file index must match, whatever paths or
  // links led there.
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}
