// RLA still images: header, offset table and run-length coded channels.
#include "media/input/rla.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "util/byteorder.h"

namespace {

const char kLetters[] = "ZEOUNRCBIGTVWM";
// Bytes per pixel of each extra channel, in letter order: Z depth (float), E effects, O object,
// U coordinates (two floats), N normal (packed), R unclamped colour, C coverage, B background,
// I node, G colour, T transparency, V velocity (two floats), W weight, M mask.
const int kChannelBytes[14] = {4, 1, 2, 8, 4, 4, 1, 3, 2, 4, 3, 8, 3, 2};

int32_t be16s(const uint8_t* p) { return static_cast<int16_t>(load_be16(p)); }

// A cursor over the row data that never passes the end of the image.
struct Cursor {
  const uint8_t* data;
  size_t size, at;
  bool take(size_t n, const uint8_t** p) {
    if (n > size - at) return false;
    *p = data + at;
    at += n;
    return true;
  }
};

// Decodes one run-length coded plane of width bytes into out (stride bytes apart). False on damage;
// the bytes decoded so far stay written.
bool decode_plane(Cursor* c, int32_t width, uint8_t* out, size_t stride) {
  const uint8_t* head;
  if (!c->take(2, &head)) return false;
  const uint8_t* p;
  const size_t count = load_be16(head);
  if (!c->take(count, &p)) return false;
  size_t in = 0;
  int32_t x = 0;
  while (x < width && in < count) {
    const int8_t n = static_cast<int8_t>(p[in++]);
    if (n < 0) {
      const size_t run = static_cast<size_t>(-n);
      if (run > count - in || run > static_cast<size_t>(width - x)) return false;
      for (size_t i = 0; i < run; ++i) out[static_cast<size_t>(x++) * stride] = p[in++];
    } else {
      const int32_t run = n + 1;
      if (in >= count || run > width - x) return false;
      const uint8_t v = p[in++];
      for (int32_t i = 0; i < run; ++i) out[static_cast<size_t>(x++) * stride] = v;
    }
  }
  return x == width;
}

float be_float(const uint8_t* p) {
  const uint32_t bits = load_be32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint8_t clamp_level(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

uint32_t grey(uint8_t v) { return static_cast<uint32_t>(v) * 0x010101u; }

}  // namespace

bool rla_parse(const uint8_t* data, uint64_t size, RlaInfo* info) {
  if (!data || size < RLA_HEADER_SIZE) return false;
  const int32_t left = be16s(data + 8), right = be16s(data + 10), bottom = be16s(data + 12), top = be16s(data + 14);
  const int32_t width = (right > left ? right - left : left - right) + 1;
  const int32_t height = (top > bottom ? top - bottom : bottom - top) + 1;
  const int32_t channels = be16s(data + 20), mattes = be16s(data + 22), revision = be16s(data + 26);
  const int32_t channel_bits = be16s(data + 658), matte_bits = be16s(data + 662);
  if (width > RLA_MAX_SIDE || height > RLA_MAX_SIDE || channels != 3 || channel_bits != 8 || matte_bits != 8 ||
      mattes < 0 || mattes > 8 || (revision != -2 && revision != -3)) {
    return false;
  }
  if (size - RLA_HEADER_SIZE < static_cast<uint64_t>(height) * 4) return false;
  uint32_t mask = 0;
  const char* desc = reinterpret_cast<const char*>(data + 272);
  const void* open = std::memchr(desc, '(', 128);
  if (open) {
    for (const char* p = static_cast<const char*>(open) + 1; p < desc + 128 && *p && *p != ')'; ++p) {
      const char* hit = std::strchr(kLetters, *p);
      if (hit) mask |= 1u << (hit - kLetters);
    }
  }
  int32_t panels = 0;
  if (mask & RLA_CHANNEL_Z) panels += 1;
  if (mask & RLA_CHANNEL_U) panels += 2;
  if (mask & RLA_CHANNEL_N) panels += 1;
  info->width = width;
  info->height = height;
  info->total_width = width * (1 + panels);
  info->mattes = mattes;
  info->channels = mask;
  info->bottom_up = bottom < top;
  return true;
}

int32_t rla_decode(const uint8_t* data, size_t size, const RlaInfo& info, uint8_t* dest, ptrdiff_t pitch) {
  const size_t table = RLA_HEADER_SIZE;
  const size_t rows_start = table + static_cast<size_t>(info.height) * 4;
  const int32_t w = info.width;
  std::vector<uint8_t> planes(static_cast<size_t>(w) * 8);
  int32_t whole = 0;
  for (int32_t y = 0; y < info.height; ++y) {
    const int32_t entry = info.bottom_up ? info.height - 1 - y : y;
    const uint32_t offset = load_be32(data + table + static_cast<size_t>(entry) * 4);
    uint32_t* row = reinterpret_cast<uint32_t*>(dest + static_cast<ptrdiff_t>(y) * pitch);
    if (offset < rows_start || offset >= size) continue;
    Cursor c{data, size, offset};
    // Colour channels red, green, blue, then the mattes; one byte each, decoded straight into the row.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(row);
    static const int kByteOf[3] = {2, 1, 0};
    bool ok = true;
    for (int ch = 0; ch < 3 && ok; ++ch) ok = decode_plane(&c, w, bytes + kByteOf[ch], 4);
    for (int m = 0; m < info.mattes && ok; ++m) ok = decode_plane(&c, w, m == 0 ? bytes + 3 : planes.data(), m == 0 ? 4 : 1);
    // Extra channels: each byte of a pixel is a plane of its own, most significant first.
    int32_t panel = 1;
    for (int k = 0; k < 14 && ok; ++k) {
      if (!(info.channels & (1u << k))) continue;
      const int n = kChannelBytes[k];
      for (int b = 0; b < n && ok; ++b) ok = decode_plane(&c, w, planes.data() + b, static_cast<size_t>(n));
      if (!ok) break;
      const uint32_t bit = 1u << k;
      if (bit == RLA_CHANNEL_Z) {
        uint32_t* out = row + static_cast<ptrdiff_t>(panel++) * w;
        for (int32_t x = 0; x < w; ++x) out[x] = grey(clamp_level(-be_float(&planes[static_cast<size_t>(x) * 4]) * 255.0f / 1000.0f));
      } else if (bit == RLA_CHANNEL_U) {
        uint32_t* out_u = row + static_cast<ptrdiff_t>(panel++) * w;
        uint32_t* out_v = row + static_cast<ptrdiff_t>(panel++) * w;
        for (int32_t x = 0; x < w; ++x) {
          out_u[x] = grey(clamp_level(be_float(&planes[static_cast<size_t>(x) * 8]) * 255.0f));
          out_v[x] = grey(clamp_level(be_float(&planes[static_cast<size_t>(x) * 8 + 4]) * 255.0f));
        }
      } else if (bit == RLA_CHANNEL_N) {
        uint32_t* out = row + static_cast<ptrdiff_t>(panel++) * w;
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t v = load_be32(&planes[static_cast<size_t>(x) * 4]);
          out[x] = ((v >> 22) & 0xff) << 16 | ((v >> 12) & 0xff) << 8 | ((v >> 2) & 0xff);
        }
      }
    }
    if (ok) ++whole;
  }
  return whole;
}
