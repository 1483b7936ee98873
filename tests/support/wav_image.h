// Test helper: WAV file images made by hand, including damaged and unusual ones.
#pragma once

#include <cstdint>
#include <vector>

#include "support/testkit.h"

namespace testkit {

struct WavShape {
  uint32_t tag = 1;  // format tag (1 PCM, 0xFFFE extensible: its sub-format is made PCM)
  uint32_t channels = 1, rate = 8000, bits = 16;
  uint32_t fmt_size = 16;          // bytes of the format chunk (16 or more)
  bool odd_chunk_first = false;    // a 3-byte chunk (padded to even) before the format
  bool data_chunk = true;          // false: no data chunk at all
  int64_t stated_data = -1;        // the data chunk's size field; -1: the data's real size
};

// The file: "RIFF", size 0, "WAVE", the chunks the shape asks for, then data.
inline std::vector<uint8_t> wav_image(const WavShape& w, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  if (w.odd_chunk_first) {
    f.insert(f.end(), {'L', 'I', 'S', 'T'});
    put_u32(&f, 3);
    f.insert(f.end(), {1, 2, 3, 0});
  }
  f.insert(f.end(), {'f', 'm', 't', ' '});
  put_u32(&f, w.fmt_size);
  const size_t fmt_at = f.size();
  put_u16(&f, w.tag);
  put_u16(&f, w.channels);
  put_u32(&f, w.rate);
  put_u32(&f, w.rate * w.channels * w.bits / 8);
  put_u16(&f, w.channels * w.bits / 8);
  put_u16(&f, w.bits);
  while (f.size() < fmt_at + w.fmt_size) f.push_back(0);
  if (w.tag == 0xFFFE && w.fmt_size >= 40) {
    f[fmt_at + 16] = 22;  // extension size
    f[fmt_at + 24] = 1;   // PCM sub-format
  }
  if (w.data_chunk) {
    f.insert(f.end(), {'d', 'a', 't', 'a'});
    put_u32(&f, w.stated_data < 0 ? uint32_t(data.size()) : uint32_t(w.stated_data));
    f.insert(f.end(), data.begin(), data.end());
  }
  return f;
}

}  // namespace testkit
