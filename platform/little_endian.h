// Little-endian loads and stores of 16-, 24- and 32-bit values at any byte address: the one reader and
// writer of the byte order of every file we read or write.
#pragma once

#include <cstdint>
#include <vector>

inline uint32_t le_get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t le_get24(const uint8_t* p) { return le_get16(p) | uint32_t(p[2]) << 16; }
inline uint32_t le_get32(const uint8_t* p) { return le_get24(p) | uint32_t(p[3]) << 24; }

inline void le_put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void le_put24(uint8_t* p, uint32_t v) {
  le_put16(p, v);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void le_put32(uint8_t* p, uint32_t v) {
  le_put24(p, v);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Appends v to a byte vector.
inline void le_append16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
inline void le_append32(std::vector<uint8_t>* out, uint32_t v) {
  le_append16(out, v);
  le_append16(out, v >> 16);
}
