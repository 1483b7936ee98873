// The thin OS layer under the portable core: files, the private heap, clock sources, profile keys, debug output.
//
// Everything here has one implementation per system (platform/win32, platform/posix). Nothing in this
// header includes a system header, so portable code can use it freely.
#pragma once

#include <cstddef>
#include <cstdint>

// A file as the system knows it: a Windows HANDLE or a POSIX descriptor, widened to a pointer-sized
// integer. PLAT_INVALID_FILE (all bits set) is INVALID_HANDLE_VALUE on Windows and -1 on POSIX.
typedef intptr_t PlatFile;
constexpr PlatFile PLAT_INVALID_FILE = -1;

enum PlatSeek { PLAT_SEEK_SET = 0, PLAT_SEEK_CUR = 1, PLAT_SEEK_END = 2 };

// Opens an existing file for reading, sharing read access, with the sequential-scan hint.
// Returns PLAT_INVALID_FILE on failure.
PlatFile plat_file_open_read(const char* name);
// Creates (or truncates) a file for writing. Returns PLAT_INVALID_FILE on failure.
PlatFile plat_file_create(const char* name);
// Opens an existing file for reading and writing without truncating it.
PlatFile plat_file_open_update(const char* name);
// Reads up to n bytes; returns the count read (0 at end of file or on error).
uint32_t plat_file_read(PlatFile f, void* buffer, uint32_t n);
// Writes n bytes; returns the count written.
uint32_t plat_file_write(PlatFile f, const void* buffer, uint32_t n);
// Moves the file position; returns the new position, or -1 on failure.
int64_t plat_file_seek(PlatFile f, int64_t offset, PlatSeek whence);
// The current position of a file (also of a handle the caller opened), or -1.
int64_t plat_file_tell(PlatFile f);
// The size of the file in bytes, or -1. Does not move the position.
int64_t plat_file_size(PlatFile f);
// Flushes buffered writes to the device. Returns false on failure.
bool plat_file_flush(PlatFile f);
void plat_file_close(PlatFile f);
bool plat_file_delete(const char* name);
// Whether two names reach the same existing file (the same device and file number, whatever the names
// and links). False when either does not exist or cannot be looked at.
bool plat_file_same(const char* a, const char* b);

// The private heap: blocks aligned to 32 bytes, contents undefined. Returns null on failure or for
// sizes the heap cannot serve. plat_heap_free(nullptr) is allowed. Thread-safe.
void* plat_heap_alloc(size_t size);
void plat_heap_free(void* block);

// Clock sources. A test may install its own table; plat_clock_set(nullptr) restores the system's.
struct PlatClock {
  // Ticks per second of the high-resolution counter; false when there is none.
  bool (*counter_frequency)(uint64_t* frequency);
  uint64_t (*counter)();
  // Milliseconds since the system started (GetTickCount), wrapping at 2^32.
  uint32_t (*tick_count)();
  // The multimedia system time in milliseconds (timeGetTime).
  uint32_t (*system_time)();
};
const PlatClock* plat_clock();
void plat_clock_set(const PlatClock* clock);

// Profile keys, as WIN.INI sections and keys. On Windows they come from the user's profile; elsewhere
// from the INI file named by the environment variable VEXIL_PROFILE (absent: every key has its default).
int plat_profile_int(const char* section, const char* key, int default_value);
// Copies the value (or the default) with a terminating NUL into buffer, truncated to size - 1
// characters; returns the number of characters copied.
uint32_t plat_profile_string(const char* section, const char* key, const char* default_value,
                             char* buffer, uint32_t size);

// The debug-output channel: OutputDebugStringA on Windows, stderr elsewhere.
void plat_debug_out(const char* text);

// Suspends the calling thread for at least the given number of milliseconds.
void plat_sleep(uint32_t milliseconds);
