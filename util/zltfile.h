// The library's buffered file handle: one lazily allocated buffer serving reads and writes, 64-bit
// positions, a cached size, and a least-significant-bit-first bit stream over the byte stream.
#pragma once

#include <cstdint>

#include "platform/callconv.h"
#include "platform/platform.h"

// Open modes of ZLTFileOpen.
constexpr uint32_t ZLTFILE_READ = 250;
constexpr uint32_t ZLTFILE_READWRITE = 251;

// Longest name a handle keeps (the terminator not counted); longer names are refused by open/create.
constexpr uint32_t ZLTFILE_NAME_MAX = 259;

// The handle record. Callers may read write_error (and name); everything else belongs to the family.
// Records come from utilmalloc and are freed only by ZLTFileClose. One thread at a time per handle.
struct ZLTFILE {
  PlatFile os_handle;         // PLAT_INVALID_FILE marks a closed record
  uint32_t write_error;       // 1 once the OS accepted fewer bytes than a write handed it; never cleared
  char name[ZLTFILE_NAME_MAX + 1];
  uint8_t* buffer;            // transfer buffer, allocated on the first transfer; null when unbuffered
  uint32_t capacity;          // buffer size in bytes; 0 = unbuffered
  uint32_t fill;              // reading: valid bytes in the buffer; writing: the capacity
  uint32_t index;             // reading: next unread byte; writing: bytes waiting
  uint64_t base;              // the OS file pointer (reading: past the buffer; writing: buffer's file offset)
  uint64_t cached_size;       // file size, or all ones while unknown
  uint32_t bit_count;         // 0..7: bits consumed of (reading) or pending in (writing) bit_byte
  uint32_t bit_byte;          // the pending byte, low 8 bits
  uint32_t mode;              // 0 reading, 1 writing
};

extern "C" {

// Opens an existing file (mode ZLTFILE_READ or ZLTFILE_READWRITE), reading, at position 0. The buffer
// holds |buffer_size| bytes (0: every transfer is its own OS call). Null for a null or too long name, an
// unknown mode, no memory, or a file the OS refuses.
ZLTFILE* VEXIL_API ZLTFileOpen(int32_t buffer_size, const char* name, uint32_t mode);
// Creates (truncates) a file for reading and writing, in writing mode at position 0. Null on failure.
ZLTFILE* VEXIL_API ZLTFileCreate(int32_t buffer_size, const char* name);
// As ZLTFileCreate; others may read the file while it is written.
ZLTFILE* VEXIL_API ZLTFileCreateWithRead(int32_t buffer_size, const char* name);
// Flushes (pending bits padded with zeros), closes the OS file and frees the record. Null is ignored.
void VEXIL_API ZLTFileClose(ZLTFILE* h);

uint64_t VEXIL_API ZLTFileGetPos(ZLTFILE* h);
// Moves to a byte position (pending bits are dropped or, when writing, flushed); returns the position
// before the move. A move inside the unread read buffer does not touch the OS.
uint64_t VEXIL_API ZLTFileSetPos(ZLTFILE* h, uint64_t position);
// The file size including bytes still waiting in the write buffer; 0 when closed.
uint64_t VEXIL_API ZLTFileSize(ZLTFILE* h);
uint8_t VEXIL_API ZLTFileAtEnd(ZLTFILE* h);
int32_t VEXIL_API ZLTFileIsInBuffer(ZLTFILE* h, uint64_t position);
uint64_t VEXIL_API ZLTFileBitPos(ZLTFILE* h);
void VEXIL_API ZLTFileByteAlign(ZLTFILE* h);
// Byte-aligns, then moves up to the next multiple (0 and 1 do nothing), extending the file with zeros.
void VEXIL_API ZLTFileAlign(ZLTFILE* h, uint32_t multiple);
void VEXIL_API ZLTFileFlush(ZLTFILE* h, int32_t commit);

// Transfers return the count of bytes delivered or accepted (buffered bytes count as accepted).
uint32_t VEXIL_API ZLTFileGetNB(ZLTFILE* h, void* dest, uint32_t count);
uint32_t VEXIL_API ZLTFileGet(ZLTFILE* h, void* dest, uint32_t count);
// Little-endian values of the bit stream; bytes past the end of the file read as 0.
uint8_t VEXIL_API ZLTFileGet8(ZLTFILE* h);
uint16_t VEXIL_API ZLTFileGet16(ZLTFILE* h);
uint32_t VEXIL_API ZLTFileGet32(ZLTFILE* h);
// The next ((count - 1) mod 32) + 1 bits, the first in bit 0; 0 for count 0.
uint32_t VEXIL_API ZLTFileGetBits(ZLTFILE* h, uint32_t count);
uint32_t VEXIL_API ZLTFilePutNB(ZLTFILE* h, const void* src, uint32_t count);
uint32_t VEXIL_API ZLTFilePut(ZLTFILE* h, const void* src, uint32_t count);
uint8_t VEXIL_API ZLTFilePut8(ZLTFILE* h, uint8_t value);
uint16_t VEXIL_API ZLTFilePut16(ZLTFILE* h, uint16_t value);
uint32_t VEXIL_API ZLTFilePut32(ZLTFILE* h, uint32_t value);
// Appends the low ((count - 1) mod 32) + 1 bits of value, bit 0 first; nothing for count 0.
uint32_t VEXIL_API ZLTFilePutBits(ZLTFILE* h, uint32_t value, uint32_t count);

// Copies the stored name into dest (when given, at least 260 bytes) and returns the stored name.
const char* VEXIL_API ZLTFileGetName(ZLTFILE* h, char* dest);
// One text line into dest (size bytes with the terminator), line ends removed.
char* VEXIL_API ZLTFileGetLine(ZLTFILE* h, char* dest, uint32_t size);
// High 32 bits of the last-write time as a Windows file time (100 ns units since 1601); 0 when closed.
uint32_t VEXIL_API ZLTFileGetTime(ZLTFILE* h);
// Flushes, then sets the file's time to the file time whose high 32 bits are time.
void VEXIL_API ZLTFileSetTime(ZLTFILE* h, uint32_t time);
// 0 done, 1 the file was not found, 2 any other failure.
int32_t VEXIL_API ZLTFileErase(const char* name);
// Renames old_name to new_name (destination first). 0 done, 1 old file not found, 2 any other failure
// (including an existing destination, which is never replaced).
int32_t VEXIL_API ZLTFileRename(const char* new_name, const char* old_name);
uint64_t VEXIL_API zltfilesize(const char* name);
// Appends text (no newline added) to the file, creating it when needed.
void VEXIL_API LogString(const char* file_name, const char* text);

}  // extern "C"
