// Palette side of the encoder: 8-bit levels to the stored 6-bit levels, and the palette chunk that edits
// the previous palette into the next one with keep, copy and set commands.
#include "tools/vexil/encode_palette.h"

#include <cstring>

namespace {

bool same_entry(const uint8_t* a, int i, const uint8_t* b, int j) {
  return memcmp(a + 3 * i, b + 3 * j, 3) == 0;
}

}  // namespace

uint8_t EncodeLevel6(uint8_t level) {
  int best = 0, best_diff = 256;
  for (int v = 0; v < 64; ++v) {
    int d = EncodeLevel8(static_cast<uint8_t>(v)) - level;
    if (d < 0) d = -d;
    if (d < best_diff) {
      best = v;
      best_diff = d;
    }
  }
  return static_cast<uint8_t>(best);
}

uint32_t EncodeQuantizePalette(const uint8_t in8[768], uint8_t out6[768]) {
  uint32_t rounded = 0;
  for (int i = 0; i < 768; ++i) {
    out6[i] = EncodeLevel6(in8[i]);
    if (EncodeLevel8(out6[i]) != in8[i]) ++rounded;
  }
  return rounded;
}

std::vector<uint8_t> EncodePaletteChunk(const uint8_t prev6[768], const uint8_t next6[768]) {
  std::vector<uint8_t> out(1, 0);
  int i = 0;
  while (i < 256) {
    // Keep: entries equal to the previous palette at the same index, up to 128 in one command.
    int keep = 0;
    while (i + keep < 256 && keep < 128 && same_entry(next6, i + keep, prev6, i + keep)) ++keep;
    // Copy: the longest run (up to 64) found elsewhere in the previous palette.
    int copy = 0, source = 0;
    for (int s = 0; s < 256 && copy < 64; ++s) {
      int len = 0;
      while (len < 64 && i + len < 256 && s + len < 256 && same_entry(next6, i + len, prev6, s + len)) ++len;
      if (len > copy) {
        copy = len;
        source = s;
      }
    }
    if (keep > 0 && keep >= copy) {
      out.push_back(static_cast<uint8_t>(0x80 | (keep - 1)));
      i += keep;
    } else if (copy > 0) {
      out.push_back(static_cast<uint8_t>(0x40 | (copy - 1)));
      out.push_back(static_cast<uint8_t>(source));
      i += copy;
    } else {
      out.push_back(next6[3 * i]);
      out.push_back(next6[3 * i + 1]);
      out.push_back(next6[3 * i + 2]);
      ++i;
    }
  }
  while (out.size() % 4 != 0) out.push_back(0);
  out[0] = static_cast<uint8_t>(out.size() / 4);  // at most 769 bytes of commands: 193 units
  return out;
}
