// DirectShow format blocks read from their bytes, frames packed as bitmaps, and the readers' time
// arithmetic.
#include "media/dshow/format.h"

#include <cstring>
#include <numeric>

#include "platform/byteorder.h"
#include "util/muldiv.h"

namespace {

// Offsets in a video-info block.
constexpr size_t kTimePerFrame = 40, kBitmapHeader = 48, kAfterHeader = 88;
// Compression codes of the bitmap header: uncompressed and bit-fields.
constexpr uint32_t kRgb = 0, kBitfields = 3;

constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};

// Bits per row rounded up to whole 32-bit words, in bytes. For example, width 3 at 24 bits is 72
// bits, which is 3 words or 12 bytes.
size_t packed_row(const DsVideoFormat& f) { return ((static_cast<size_t>(f.width) * f.bits + 31) / 32) * 4; }

size_t table_bytes(const DsVideoFormat& f) {
  if (f.bits <= 8) return static_cast<size_t>(f.table_entries) * 4;
  return f.bits == 16 ? 12 : 0;  // the three masks of a 16-bit frame
}

}  // namespace

int32_t ds_subtype_bits(DsVideoSubtype subtype) {
  // Indexed in enum order; a subtype out of range gives 0.
  static const int32_t bits[DS_SUBTYPE_COUNT] = {1, 4, 8, 16, 16, 24, 32, 32};
  return subtype >= 0 && subtype < DS_SUBTYPE_COUNT ? bits[subtype] : 0;
}

bool ds_parse_video_format(const uint8_t* block, size_t size, DsVideoSubtype subtype, DsVideoFormat* out) {
  if (!block || size < kAfterHeader || !out) return false;
  // Bitmap header fields, little-endian, at these offsets within it: width 4, height 8, bit count
  // 14, compression 16, image size 20, colours used 32.
  const uint8_t* h = block + kBitmapHeader;
  const int32_t width = static_cast<int32_t>(load_le32(h + 4));
  const int32_t height = static_cast<int32_t>(load_le32(h + 8));
  const int32_t bits = load_le16(h + 14);
  const uint32_t compression = load_le32(h + 16);
  const uint32_t image_size = load_le32(h + 20);
  const uint32_t used = load_le32(h + 32);
  if (width <= 0 || width > DS_MAX_SIDE || height == 0 || height < -DS_MAX_SIDE || height > DS_MAX_SIDE) return false;
  if (bits != ds_subtype_bits(subtype)) return false;
  DsVideoFormat f;
  f.width = width;
  f.height = height;
  f.bits = bits;
  f.rgb565 = subtype == DS_RGB565;
  f.alpha = subtype == DS_ARGB32;
  // The 64-bit time per frame is assembled from two little-endian halves.
  f.avg_time_per_frame = static_cast<int64_t>(static_cast<uint64_t>(load_le32(block + kTimePerFrame)) |
                                              static_cast<uint64_t>(load_le32(block + kTimePerFrame + 4)) << 32);
  if (bits == 16) {
    // 5-5-5 may come without masks; 5-6-5 must say so, with the masks after the header when it does.
    const uint32_t* want = f.rgb565 ? kMasks565 : kMasks555;
    // With bit-fields, each of the three masks must equal the subtype's exactly.
    if (compression == kBitfields) {
      if (size < kAfterHeader + 12) return false;
      for (int i = 0; i < 3; ++i) {
        if (load_le32(block + kAfterHeader + 4 * i) != want[i]) return false;
      }
    } else if (compression != kRgb) {
      return false;
    }
    // The subtype's masks are always stored, so the packed header can say bit-fields.
    for (int i = 0; i < 3; ++i) store_le32(f.table + 4 * i, want[i]);
  } else if (compression != kRgb && !(bits == 32 && compression == kBitfields)) {
    return false;
  }
  if (bits <= 8) {
    const int32_t most = 1 << bits;
    f.table_entries = most;
    const size_t present_bytes = size - kAfterHeader;
    // A used count of 0, or one above 2^bits, means the full table.
    int32_t declared = (used == 0 || used > static_cast<uint32_t>(most)) ? most : static_cast<int32_t>(used);
    // Takes the smaller of the declared count and the whole entries present after the header. For
    // example, at 8 bits with used 0 and 400 bytes present, 100 entries are copied and the rest
    // stay zero from f's initialiser.
    const int32_t present = static_cast<int32_t>(present_bytes / 4 < static_cast<size_t>(declared) ? present_bytes / 4 : declared);
    if (present == 0) {
      for (int32_t i = 0; i < most; ++i) {
        // Even grey ramp: at 4 bits, entry 5 is 5×255/15 = 85.
        const uint8_t v = static_cast<uint8_t>(i * 255 / (most - 1));
        f.table[4 * i] = f.table[4 * i + 1] = f.table[4 * i + 2] = v;
      }
    } else {
      std::memcpy(f.table, block + kAfterHeader, static_cast<size_t>(present) * 4);
      // The fourth byte of each copied entry is cleared.
      for (int32_t i = 0; i < present; ++i) f.table[4 * i + 3] = 0;
    }
  }
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  const int64_t row = static_cast<int64_t>(packed_row(f));
  // An image size of 0 gives pitch 0, which the next line raises to the packed row. For example,
  // 30,720 bytes over 960 rows of 24-bit width 10 gives 32, equal to the packed row.
  f.pitch = image_size / rows;
  if (f.pitch < row) f.pitch = row;
  *out = f;
  return true;
}

size_t ds_packed_size(const DsVideoFormat& f) {
  const uint64_t rows = static_cast<uint64_t>(f.height < 0 ? -static_cast<int64_t>(f.height) : f.height);
  const uint64_t total = 40 + table_bytes(f) + packed_row(f) * rows;
  // Sizes above half the address range are refused as 0.
  if (total > SIZE_MAX / 2) return 0;
  return static_cast<size_t>(total);
}

void ds_pack_frame(const DsVideoFormat& f, const uint8_t* sample, size_t length, uint8_t* out) {
  const size_t row = packed_row(f);
  const uint32_t rows = static_cast<uint32_t>(f.height < 0 ? -static_cast<int64_t>(f.height) : f.height);
  // Header: size 40, planes 1, bit-fields on 16 bits, else uncompressed, and colours used only on
  // indexed depths.
  std::memset(out, 0, 40);
  store_le32(out, 40);
  store_le32(out + 4, static_cast<uint32_t>(f.width));
  store_le32(out + 8, static_cast<uint32_t>(f.height));
  store_le16(out + 12, 1);
  store_le16(out + 14, static_cast<uint32_t>(f.bits));
  store_le32(out + 16, f.bits == 16 ? kBitfields : kRgb);
  store_le32(out + 20, static_cast<uint32_t>(row * rows));
  store_le32(out + 32, static_cast<uint32_t>(f.bits <= 8 ? f.table_entries : 0));
  const size_t table = table_bytes(f);
  std::memcpy(out + 40, f.table, table);
  uint8_t* dst = out + 40 + table;
  // Row y is read at y × pitch. A row past the sample's length, or with a null sample, is zero,
  // and a partial row is zero-padded.
  for (uint32_t y = 0; y < rows; ++y, dst += row) {
    const uint64_t at = static_cast<uint64_t>(f.pitch) * y;
    const size_t have = !sample || at >= length ? 0 : (length - at < row ? static_cast<size_t>(length - at) : row);
    if (have) std::memcpy(dst, sample + at, have);
    if (have < row) std::memset(dst + have, 0, row - have);
  }
}

bool ds_parse_sound_format(const uint8_t* block, size_t size, DsSoundFormat* out) {
  if (!block || size < 16 || !out) return false;
  const uint32_t tag = load_le16(block), channels = load_le16(block + 2), rate = load_le32(block + 4),
                 bits = load_le16(block + 14);
  // The rate is capped at the int32 maximum, so the casts below keep it.
  if (tag != 1 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate == 0 || rate > 0x7FFFFFFF)
    return false;
  out->rate = static_cast<int32_t>(rate);
  out->bits = static_cast<int32_t>(bits);
  out->channels = static_cast<int32_t>(channels);
  // For example, stereo 16-bit gives a block of 4 bytes.
  out->block = static_cast<int32_t>(channels * bits / 8);
  return true;
}

void ds_rate_from_frame_time(int64_t t, uint32_t* numerator, uint32_t* denominator) {
  if (t <= 0) {
    *numerator = 30000;
    *denominator = 1001;
    return;
  }
  // For example, t = 400,000 reduces to 25/1, while t = 666,667 shares no factor and stays
  // 10,000,000/666,667.
  uint64_t num = 10000000, den = static_cast<uint64_t>(t);
  const uint64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  // A period beyond 32 bits after reduction: keep the ratio on a coarser denominator.
  while (den > 0xFFFFFFFFu) {
    // Halving both keeps the ratio about the same; num is rounded up and held at least 1.
    den >>= 1;
    num = (num + 1) >> 1;
  }
  if (num == 0) num = 1;
  *numerator = static_cast<uint32_t>(num);
  *denominator = static_cast<uint32_t>(den);
}

uint32_t ds_frames_from_duration(int64_t duration, uint32_t numerator, uint32_t denominator) {
  // A non-positive duration or a zero term gives 1 frame.
  if (duration <= 0 || numerator == 0 || denominator == 0) return 1;
  // To the nearest frame: the duration is itself rounded to 100 ns, so a whole number of frames at a
  // period such as 666,667 units comes out a hair short of it.
  const uint64_t frames = (mul_div_u64(static_cast<uint64_t>(duration) * 2, numerator,
                                       static_cast<uint64_t>(denominator) * 10000000u) + 1) / 2;
  // The doubled quotient plus one, halved, rounds to the nearest frame. For example, 10 s
  // (100,000,000) at 25/1 gives 500, then 250. The result is capped at the int32 maximum.
  if (frames < 1) return 1;
  return frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32_t>(frames);
}

int64_t ds_frame_time(uint32_t n, uint32_t numerator, uint32_t denominator, int64_t duration, uint32_t frames) {
  uint64_t by_rate = 0, by_duration = 0;
  // n periods in 10 ns units: at 25/1, frame 1 is 4,000,000.
  if (numerator) by_rate = mul_div_u64(static_cast<uint64_t>(n) * denominator, 100000000u, numerator);
  // n shares of the duration, also in 10 ns units.
  if (frames && duration > 0) by_duration = mul_div_u64(n, static_cast<uint64_t>(duration) * 10, frames);
  uint64_t t = by_rate > by_duration ? by_rate : by_duration;
  // Clamped so that adding 5 cannot overflow.
  if (t > static_cast<uint64_t>(INT64_MAX) - 5) t = static_cast<uint64_t>(INT64_MAX) - 5;
  // Adding 5 before dividing by 10 rounds to the nearest 100 ns.
  return static_cast<int64_t>((t + 5) / 10);
}

uint64_t ds_sound_bytes(const DsSoundFormat& f, int64_t duration) {
  if (duration <= 0 || f.block <= 0) return 0;
  // Bits per second over all channels.
  const uint64_t per_second = static_cast<uint64_t>(f.rate) * static_cast<uint64_t>(f.channels) * f.bits;
  // To the nearest whole block, as the duration is rounded to 100 ns (0.5 s at 11,025 Hz is 5,512.5
  // samples, which a muxer keeps as 5,512 and reports as 4,999,546 units).
  const uint64_t block = static_cast<uint64_t>(f.block);
  // The doubled block count. For 44,100 Hz stereo 16-bit over 1 s: 2×1,411,200×10^7 / (8×10^7×4) =
  // 88,200, so 44,100 blocks or 176,400 bytes.
  const uint64_t twice = mul_div_u64(per_second * 2, static_cast<uint64_t>(duration), 80000000u * block);
  return (twice + 1) / 2 * block;
}

bool ds_is_still_picture(const uint8_t* head, size_t n) {
  struct Signature {
    const char* bytes;
    size_t size;
  };
  static const Signature kSignatures[] = {
      {"\x89PNG\r\n\x1a\n", 8}, {"\xff\xd8\xff", 3}, {"GIF87a", 6}, {"GIF89a", 6}, {"II*\0", 4}, {"MM\0*", 4},
  };
  for (const Signature& s : kSignatures) {
    // Fewer than a signature's bytes never match; the TIFF signatures carry explicit sizes because
    // they contain zero bytes.
    if (n >= s.size && std::memcmp(head, s.bytes, s.size) == 0) return true;
  }
  return false;
}
