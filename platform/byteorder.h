// Little- and big-endian loads and stores of 16-, 24- and 32-bit values at any byte address: the one
// reader and writer of the byte order of every file format we read or write.
#pragma once

#include <cstdint>
#include <vector>

inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t load_le24(const uint8_t* p) { return load_le16(p) | static_cast<uint32_t>(p[2]) << 16; }

inline uint32_t load_le32(const uint8_t* p) { return load_le24(p) | static_cast<uint32_t>(p[3]) << 24; }

inline void store_le16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void store_le24(uint8_t* p, uint32_t v) {
  store_le16(p, v);
  p[2] = static_cast<uint8_t>(v >> 16);
}

inline void store_le32(uint8_t* p, uint32_t v) {
  store_le16(p, v);
  store_le16(p + 2, v >> 16);
}

// Appends v, little-endian, to a byte vector.
inline void append_le16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

inline void append_le32(std::vector<uint8_t>* out, uint32_t v) {
  append_le16(out, v);
  append_le16(out, v >> 16);
}

// Big-endian loads and stores, for the formats that store their numbers that way.
inline uint16_t load_be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t load_be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

inline void store_be16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

inline void store_be32(uint8_t* p, uint32_t v) {
  store_be16(p, v >> 16);
  store_be16(p + 2, v);
}
