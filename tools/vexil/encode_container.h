// Container side of the encoder: the 104-byte file header, the frame tables, and the conversion of frame
// rates into the header's frame period.
#pragma once

#include <cstdint>
#include <vector>

// Header flag bits.
constexpr uint32_t VEXIL_HEADER_RING = 1;       // a ring frame follows the last frame
constexpr uint32_t VEXIL_HEADER_INTERLACE = 2;  // show each stored row on every second display row
constexpr uint32_t VEXIL_HEADER_DOUBLE = 4;     // show each stored row twice

constexpr uint32_t VEXIL_HEADER_BYTES = 104;

// The header fields as written; multi-byte values are stored little-endian.
struct EncodeHeader {
  bool vxl4 = true;              // magic "VXL4", else "VXL2"
  uint32_t width = 0;
  uint32_t height = 0;           // stored height
  uint32_t frame_count = 0;      // not counting the ring frame
  int32_t frame_period = 0;      // > 0 ms; < 0 minus the period in 10-microsecond units; 0 no timing
  uint32_t flags = 0;            // VEXIL_HEADER_* bits
  uint32_t tree_data_size = 0;   // bytes of the tree section
  uint32_t tree_size[4] = {};    // decoder node-area bytes of trees 0..3
  uint32_t track_format[7] = {}; // sound track descriptors (0: no track)
};

// The header, then the frame size table and the frame type table, as they start the file.
// sizes and types hold one entry per stored frame (ring frame included).
std::vector<uint8_t> EncodeFileHead(const EncodeHeader& header, const std::vector<uint32_t>& sizes,
                                    const std::vector<uint8_t>& types);

// Frame period for the header from a raw frame file's rate code: code > 0 is a period in 10-microsecond
// units (stored negated), code < 0 minus a period in milliseconds (stored positive), 0 no timing.
// Returns false when the period cannot be stored (code -2^31).
bool EncodePeriodFromRawb(int32_t code, int32_t* period);

// Frame period for a rate of fps frames per second (0: no timing), in 10-microsecond units.
// Returns false for a negative rate or one above 100000 frames per second.
bool EncodePeriodFromRate(int64_t fps, int32_t* period);
