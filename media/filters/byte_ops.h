// Minimum, maximum and median of three bytes, by value, so that loops over rows of bytes vectorise.
#pragma once

#include <cstdint>

inline uint8_t FilterMin2(uint8_t a, uint8_t b) { return a < b ? a : b; }
inline uint8_t FilterMax2(uint8_t a, uint8_t b) { return a < b ? b : a; }
inline uint8_t FilterMin3(uint8_t a, uint8_t b, uint8_t c) { return FilterMin2(FilterMin2(a, b), c); }
inline uint8_t FilterMax3(uint8_t a, uint8_t b, uint8_t c) { return FilterMax2(FilterMax2(a, b), c); }
inline uint8_t FilterMed3(uint8_t a, uint8_t b, uint8_t c) {
  return FilterMax2(FilterMin2(a, b), FilterMin2(FilterMax2(a, b), c));
}
