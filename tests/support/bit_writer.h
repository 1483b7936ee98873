// Test helper: writes bit streams by hand, least significant bit first, bytes in order (the order of
// the format's bit readers).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace testkit {

struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t nbits = 0;
  // Appends the low n bits of v (bits above 31 are zero).
  void put(uint32_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      if (nbits % 8 == 0) bytes.push_back(0);
      if (i < 32 && ((v >> i) & 1)) bytes.back() |= uint8_t(1u << (nbits % 8));
      ++nbits;
    }
  }
  // Appends a code given as its bits in stream order (first bit in bit 0) and its length.
  void code(const std::pair<uint32_t, unsigned>& c) { put(c.first, c.second); }
  // Completes the last 32-bit word with zero bits.
  void finish() {
    while (nbits % 32) put(0, 1);
  }
};

}  // namespace testkit
