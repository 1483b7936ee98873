// Container side of the encoder: the 104-byte file header, the frame tables, and the conversion of frame
// rates into the header's frame period.
#include "tools/vexil/encode_container.h"

#include "platform/little_endian.h"

std::vector<uint8_t> EncodeFileHead(const EncodeHeader& h, const std::vector<uint32_t>& sizes,
                                    const std::vector<uint8_t>& types) {
  std::vector<uint8_t> out;
  out.reserve(VEXIL_HEADER_BYTES + 5 * sizes.size());
  const char* magic = h.vxl4 ? "VXL4" : "VXL2";
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(magic[i]));
  le_append32(&out, h.width);
  le_append32(&out, h.height);
  le_append32(&out, h.frame_count);
  le_append32(&out, static_cast<uint32_t>(h.frame_period));
  le_append32(&out, h.flags);
  for (int k = 0; k < 7; ++k) le_append32(&out, 0);  // track_extra: no sound tracks
  le_append32(&out, h.tree_data_size);
  for (int k = 0; k < 4; ++k) le_append32(&out, h.tree_size[k]);
  for (int k = 0; k < 7; ++k) le_append32(&out, h.track_format[k]);
  le_append32(&out, 0);                              // reserved
  for (uint32_t s : sizes) le_append32(&out, s);
  out.insert(out.end(), types.begin(), types.end());
  return out;
}

bool EncodePeriodFromRawb(int32_t code, int32_t* period) {
  if (code == INT32_MIN) return false;
  *period = -code;
  return true;
}

bool EncodePeriodFromRate(int64_t fps, int32_t* period) {
  if (fps < 0 || fps > 100000) return false;
  *period = fps == 0 ? 0 : static_cast<int32_t>(-(100000 / fps));
  return true;
}
