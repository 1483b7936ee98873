// Container side of the encoder: the 104-byte file header, the frame tables, and the conversion of frame
// rates into the header's frame period.
#include "tools/vexil/encode_container.h"

#include "platform/byteorder.h"

std::vector<uint8_t> EncodeFileHead(const EncodeHeader& h, const std::vector<uint32_t>& sizes,
                                    const std::vector<uint8_t>& types) {
  std::vector<uint8_t> out;
  out.reserve(VEXIL_HEADER_BYTES + 5 * sizes.size());
  const char* magic = h.vxl4 ? "VXL4" : "VXL2";
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(magic[i]));
  append_le32(&out, h.width);
  append_le32(&out, h.height);
  append_le32(&out, h.frame_count);
  append_le32(&out, static_cast<uint32_t>(h.frame_period));
  append_le32(&out, h.flags);
  for (int k = 0; k < 7; ++k) append_le32(&out, 0);  // track_extra: no sound tracks
  append_le32(&out, h.tree_data_size);
  for (int k = 0; k < 4; ++k) append_le32(&out, h.tree_size[k]);
  for (int k = 0; k < 7; ++k) append_le32(&out, h.track_format[k]);
  append_le32(&out, 0);                              // reserved
  for (uint32_t s : sizes) append_le32(&out, s);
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
