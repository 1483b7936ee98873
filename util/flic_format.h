// The FLI/FLC animation layout shared by the flic reader and writer: header offsets, magics, frame and
// chunk types, the size limit, and the file-name rule for a missing extension.
#pragma once

#include <cstdint>

// File header: 128 bytes, little-endian.
constexpr uint32_t FLIC_HEADER_SIZE = 128;
constexpr uint32_t FLIC_AT_FILE_SIZE = 0;
constexpr uint32_t FLIC_AT_MAGIC = 4;
constexpr uint32_t FLIC_AT_FRAME_COUNT = 6;  // not counting the ring frame
constexpr uint32_t FLIC_AT_WIDTH = 8;
constexpr uint32_t FLIC_AT_HEIGHT = 10;
constexpr uint32_t FLIC_AT_DEPTH = 12;
constexpr uint32_t FLIC_AT_FLAGS = 14;
constexpr uint32_t FLIC_AT_SPEED = 16;         // FLC: milliseconds per frame; FLI: 1/70 s per frame
constexpr uint32_t FLIC_AT_EXACT_PERIOD = 26;  // negative: minus the period in 10 us units
constexpr uint32_t FLIC_AT_ASPECT_X = 38;
constexpr uint32_t FLIC_AT_ASPECT_Y = 40;
constexpr uint32_t FLIC_AT_FIRST_FRAME = 80;   // FLC only
constexpr uint32_t FLIC_AT_SECOND_FRAME = 84;  // FLC only

constexpr uint16_t FLIC_MAGIC_FLI = 0xAF11;
constexpr uint16_t FLIC_MAGIC_FLC = 0xAF12;

// Width and height of either kind lie in 1..FLIC_MAX_SIZE.
constexpr uint32_t FLIC_MAX_SIZE = 8192;

// Frame header: size including the header (uint32), type (uint16), chunk count (uint16), 8 bytes.
constexpr uint32_t FLIC_FRAME_HEADER_SIZE = 16;
constexpr uint16_t FLIC_FRAME_TYPE = 0xF1FA;
// Chunk header: size including the header (uint32), type (uint16).
constexpr uint32_t FLIC_CHUNK_HEADER_SIZE = 6;

// Chunk types.
constexpr uint16_t FLIC_COLOR_256 = 4;   // palette packets, components 0..255
constexpr uint16_t FLIC_DELTA_FLC = 7;   // word-oriented line delta (SS2)
constexpr uint16_t FLIC_COLOR_64 = 11;   // palette packets, components 0..63
constexpr uint16_t FLIC_DELTA_FLI = 12;  // byte-oriented line delta (LC)
constexpr uint16_t FLIC_BLACK = 13;
constexpr uint16_t FLIC_BYTE_RUN = 15;   // run-length coded full image (BRUN)
constexpr uint16_t FLIC_COPY = 16;       // uncompressed full image

// Room for a name and its terminator, as the file layer keeps them.
constexpr uint32_t FLIC_NAME_SIZE = 260;

// Copies name into out, appending extension (".flc", ".fli") when the name has none (HasExtension).
// False when the result would not fit FLIC_NAME_SIZE.
bool flic_name_with_default(const char* name, const char* extension, char out[FLIC_NAME_SIZE]);
