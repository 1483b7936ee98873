// RLA still images: the 740-byte big-endian header, the scan-line offset table and the run-length coded
// rows, decoded from a file image in memory into 32-bit pixels (blue, green, red, matte) with the extra
// channels named in the header's description ("(ZU..." and so on) shown as panels to the right of the
// picture. Plain functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t RLA_HEADER_SIZE = 740;
constexpr int32_t RLA_MAX_SIDE = 4096;

// Extra channels, by their letters in "ZEOUNRCBIGTVWM" (bit k for letter k).
enum : uint32_t { RLA_CHANNEL_Z = 1u << 0, RLA_CHANNEL_U = 1u << 3, RLA_CHANNEL_N = 1u << 4 };

struct RlaInfo {
  int32_t width, height;   // the picture (the active window)
  int32_t total_width;     // width × (1 + panels): Z one panel, U two, N one, in that order
  int32_t mattes;          // matte channels (the first is the alpha byte)
  uint32_t channels;       // extra channels present (bits as above)
  bool bottom_up;          // the offset table starts at the bottom row
};

// Reads and checks the header (RLA_HEADER_SIZE bytes) of a file of file_size bytes: 3 colour channels
// of 8 bits, 8-bit mattes, revision -2 or -3, an active window of at most RLA_MAX_SIDE per side and room
// for the offset table. False otherwise.
bool rla_parse(const uint8_t* header, uint64_t file_size, RlaInfo* info);

// Decodes every row into dest (info.total_width 32-bit pixels per row, pitch bytes apart, top row
// first). A row whose offset or runs are damaged stops where the damage starts and leaves the rest of
// its pixels as they were. Returns the number of rows decoded whole.
int32_t rla_decode(const uint8_t* data, size_t size, const RlaInfo& info, uint8_t* dest, ptrdiff_t pitch);
