// TIFF header: the byte order, the first image file directory and the tags that describe its picture.
#include <cstring>

#include "media/kit/formats.h"
#include "util/byteorder.h"

namespace {

constexpr uint32_t kMaxEntries = 4096;

enum : uint16_t {
  kWidth = 256, kHeight = 257, kBitsPerSample = 258, kCompression = 259, kPhotometric = 262,
  kSamplesPerPixel = 277, kPlanar = 284, kColorMap = 320, kTileWidth = 322, kExtraSamples = 338,
};

struct Order {
  bool big;
  uint32_t u16(const uint8_t* p) const { return big ? load_be16(p) : load_le16(p); }
  uint32_t u32(const uint8_t* p) const { return big ? load_be32(p) : load_le32(p); }
};

// The first value of an entry of type BYTE, SHORT or LONG; false for other types.
bool first_value(const Order& o, const uint8_t* e, uint32_t* v) {
  const uint32_t type = o.u16(e + 2);
  if (type == 1) *v = e[8];
  else if (type == 3) *v = o.u16(e + 8);
  else if (type == 4) *v = o.u32(e + 8);
  else return false;
  return true;
}

// Bits per sample, which is stored apart from the entry when there are three or more samples; every
// sample must have the same size.
bool bits_per_sample(KitReader& in, const Order& o, const uint8_t* e, uint32_t* bits) {
  const uint32_t type = o.u16(e + 2), count = o.u32(e + 4);
  if (type != 3 || count == 0 || count > 16) return first_value(o, e, bits);
  uint8_t values[32];
  if (count <= 2) {
    std::memcpy(values, e + 8, 4);
  } else {
    const uint64_t back = in.tell();
    if (!in.seek(o.u32(e + 8)) || !in.read_all(values, 2 * count) || !in.seek(back)) return false;
  }
  *bits = o.u16(values);
  for (uint32_t i = 1; i < count; ++i) {
    if (o.u16(values + 2 * i) != *bits) return false;
  }
  return true;
}

}  // namespace

int tiff_parse(KitReader& in, TiffHeader* h) {
  std::memset(h, 0, sizeof *h);
  uint8_t hd[8];
  if (!in.seek(0) || !in.read_all(hd, sizeof hd)) return KIT_BAD_DATA;
  Order o;
  if (hd[0] == 'I' && hd[1] == 'I') o.big = false;
  else if (hd[0] == 'M' && hd[1] == 'M') o.big = true;
  else return KIT_BAD_DATA;
  if (o.u16(hd + 2) != 42) return o.u16(hd + 2) == 43 ? KIT_UNSUPPORTED : KIT_BAD_DATA;
  uint8_t n[2];
  if (!in.seek(o.u32(hd + 4)) || !in.read_all(n, 2)) return KIT_BAD_DATA;
  const uint32_t entries = o.u16(n);
  if (entries == 0 || entries > kMaxEntries) return KIT_BAD_DATA;

  uint32_t width = 0, height = 0, bits = 1, samples = 1, photometric = 0xFFFF;
  uint32_t compression = 1, planar = 1, extra = 0;
  bool have_width = false, have_height = false, palette = false;
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t e[12];
    if (!in.read_all(e, sizeof e)) return KIT_BAD_DATA;
    uint32_t v = 0;
    switch (o.u16(e)) {
      case kWidth: have_width = first_value(o, e, &width); break;
      case kHeight: have_height = first_value(o, e, &height); break;
      case kBitsPerSample: if (!bits_per_sample(in, o, e, &bits)) return KIT_UNSUPPORTED; break;
      case kCompression: if (first_value(o, e, &v)) compression = v; break;
      case kPhotometric: if (first_value(o, e, &v)) photometric = v; break;
      case kSamplesPerPixel: if (first_value(o, e, &v)) samples = v; break;
      case kPlanar: if (first_value(o, e, &v)) planar = v; break;
      case kColorMap: palette = true; break;
      case kTileWidth: h->tiled = true; break;
      case kExtraSamples: extra = o.u32(e + 4); break;
      default: break;
    }
  }
  if (!have_width || !have_height || !kit_side_ok(width) || !kit_side_ok(height)) return KIT_BAD_DATA;
  if (samples < 1 || samples > 16 || extra >= samples || (planar != 1 && planar != 2)) return KIT_BAD_DATA;
  if (photometric == 0xFFFF) photometric = samples >= 3 ? 2 : 1;  // a missing tag, as readers commonly take it
  if (bits < 2 || bits > 15) return KIT_UNSUPPORTED;
  if (photometric == 3 && (!palette || bits > 8)) return KIT_UNSUPPORTED;
  if (photometric == 2 && samples < 3) return KIT_BAD_DATA;

  h->compression = static_cast<int32_t>(compression);
  h->planar = static_cast<int32_t>(planar);
  h->extra_samples = static_cast<int32_t>(extra);
  h->info.width = static_cast<int32_t>(width);
  h->info.height = static_cast<int32_t>(height);
  h->info.samples_per_pixel = static_cast<int32_t>(samples);
  h->info.bits_per_sample = static_cast<int32_t>(bits);
  h->info.photometric = static_cast<int32_t>(photometric);
  // One sample of palette or grey comes as indices (grey above 8 bits as 8-bit grey); all else as colour.
  const bool indexed = samples == 1 && (photometric <= 1 || photometric == 3);
  h->info.bits = indexed ? (bits > 8 ? 8 : static_cast<int32_t>(bits)) : 24;
  return KIT_OK;
}
