// The Vexilor runtime's public interface: opening, stepping, decoding and closing movies.
#pragma once

#include <cstdint>

// Open flags.
constexpr uint32_t VEXIL_FROM_MEMORY = 0x10;
constexpr uint32_t VEXIL_OVERRIDE_RATE = 0x80;
constexpr uint32_t VEXIL_FILL_BUFFER = 0x100;
constexpr uint32_t VEXIL_PRELOAD = 0x200;
constexpr uint32_t VEXIL_NO_SKIP = 0x400;
constexpr uint32_t VEXIL_SIMULATE_SPEED = 0x800;
constexpr uint32_t VEXIL_FROM_HANDLE = 0x1000;
constexpr uint32_t VEXIL_TRACK0 = 0x2000;  // VEXIL_TRACK0 << k opens sound track k, k = 0..6
constexpr uint32_t VEXIL_ALL_TRACKS = 0xFE000;
constexpr uint32_t VEXIL_Y_INTERLACE = 0x100000;
constexpr uint32_t VEXIL_Y_DOUBLE = 0x200000;
constexpr uint32_t VEXIL_Y_NONE = 0x300000;
constexpr uint32_t VEXIL_CALLER_RECORD = 0x2000000;

struct VexilMovie;

// Opens a movie. source is a file name; with VEXIL_FROM_HANDLE an open file (a PlatFile value) positioned
// at the start of the movie, never closed by the runtime; with VEXIL_FROM_MEMORY the whole file image,
// which must stay valid until VexilClose. extra_buffer is the read-ahead size in bytes, 0xFFFFFFFF for
// the default. Returns null on any failure.
VexilMovie* VexilOpen(const void* source, uint32_t flags, uint32_t extra_buffer);
// Releases everything the open made; closes the file unless it came from a handle or memory.
void VexilClose(VexilMovie* movie);
