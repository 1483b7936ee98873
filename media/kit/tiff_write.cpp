// TIFF writing: one image, little-endian, in strips of about 8 KiB, plain or LZW-coded (compression 5);
// 8-bit pictures with a colour map, 24-bit as RGB, 32-bit as RGB with unassociated alpha.
#include <cstring>

#include "media/kit/buffer.h"
#include "media/kit/encoders.h"
#include "media/kit/picture.h"
#include "util/byteorder.h"

namespace {

// The LZW coder of TIFF: codes of 9 to 12 bits, most significant bit first, a clear code at the start
// of every strip and whenever the table fills, the code width growing one code early as readers expect.
class LzwEncoder {
 public:
  explicit LzwEncoder(KitWriter& out) : out_(out) {}

  void strip(const uint8_t* data, size_t n) {
    reset();
    put(kClear);
    if (n == 0) {
      put(kEnd);
      flush();
      return;
    }
    uint32_t prefix = data[0];
    for (size_t i = 1; i < n; ++i) {
      const uint32_t c = data[i];
      const uint32_t key = prefix << 8 | c;
      uint32_t slot = hash(key);
      while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & (kSlots - 1);
      if (keys_[slot] == key) {
        prefix = codes_[slot];
        continue;
      }
      put(prefix);
      keys_[slot] = key;
      codes_[slot] = static_cast<uint16_t>(next_);
      grow();
      prefix = c;
    }
    put(prefix);
    grow();
    put(kEnd);
    flush();
  }

 private:
  static constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258, kMaxBits = 12;
  static constexpr uint32_t kSlots = 16384;  // at most 4094 entries: the table stays sparse
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;

  static uint32_t hash(uint32_t key) { return (key * 2654435761u) >> 18; }

  void reset() {
    std::memset(keys_, 0xFF, sizeof keys_);
    next_ = kFirst;
    bits_ = 9;
  }

  // After each new entry: a full table starts over with a clear code; otherwise the width grows when
  // the next entry would not fit.
  void grow() {
    ++next_;
    if (next_ == (1u << kMaxBits) - 2) {
      put(kClear);
      reset();
    } else if (next_ > (1u << bits_) - 1) {
      ++bits_;
    }
  }

  void put(uint32_t code) {
    acc_ = acc_ << bits_ | code;
    pending_ += bits_;
    while (pending_ >= 8) {
      pending_ -= 8;
      out_.put8(acc_ >> pending_);
    }
    acc_ &= (1u << pending_) - 1;
  }

  void flush() {
    if (pending_ > 0) out_.put8(acc_ << (8 - pending_));
    acc_ = 0;
    pending_ = 0;
  }

  KitWriter& out_;
  uint32_t keys_[kSlots];
  uint16_t codes_[kSlots];
  uint32_t next_ = kFirst, bits_ = 9;
  uint32_t acc_ = 0, pending_ = 0;
};

struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};

}  // namespace

int tiff_write(KitWriter& out, const KitImage* image, bool lzw) {
  const int bits = image->bits;
  if (bits != 8 && bits != 24 && bits != 32) return KIT_UNSUPPORTED;
  const int32_t w = image->width, h = image->height;
  const int samples = bits / 8;
  const uint64_t row_bytes = static_cast<uint64_t>(w) * samples;
  const uint32_t rows_per_strip = row_bytes >= 8192 ? 1 : static_cast<uint32_t>(8192 / row_bytes);
  const uint32_t strips = static_cast<uint32_t>((static_cast<uint64_t>(h) + rows_per_strip - 1) / rows_per_strip);
  KitBuffer<uint32_t> offsets = kit_alloc<uint32_t>(strips), counts = kit_alloc<uint32_t>(strips);
  KitBuffer<uint8_t> data = kit_alloc<uint8_t>(row_bytes * rows_per_strip);
  std::unique_ptr<LzwEncoder> coder(lzw ? new (std::nothrow) LzwEncoder(out) : nullptr);
  if (!offsets || !counts || !data || (lzw && !coder)) return KIT_NO_MEMORY;

  uint8_t hd[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  out.put(hd, sizeof hd);
  for (uint32_t s = 0; s < strips; ++s) {
    const int32_t y0 = static_cast<int32_t>(s * rows_per_strip);
    const int32_t rows = h - y0 < static_cast<int32_t>(rows_per_strip) ? h - y0 : static_cast<int32_t>(rows_per_strip);
    uint8_t* d = data.get();
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* src = kit_row_from_top(image, y0 + r);
      uint8_t* dst = d + r * row_bytes;
      if (samples == 1) {
        std::memcpy(dst, src, static_cast<size_t>(w));
        continue;
      }
      for (int32_t x = 0; x < w; ++x) {
        dst[samples * x] = src[samples * x + 2];
        dst[samples * x + 1] = src[samples * x + 1];
        dst[samples * x + 2] = src[samples * x];
        if (samples == 4) dst[4 * x + 3] = src[4 * x + 3];
      }
    }
    const uint64_t start = out.tell();
    const size_t n = static_cast<size_t>(rows * row_bytes);
    if (coder) {
      coder->strip(d, n);
    } else {
      out.put(d, n);
    }
    offsets[s] = static_cast<uint32_t>(start);
    counts[s] = static_cast<uint32_t>(out.tell() - start);
  }
  if (out.tell() > 0xFFFF0000u) return KIT_UNSUPPORTED;  // beyond what 32-bit offsets reach

  // What does not fit in an entry goes before the directory.
  auto align = [&] {
    if (out.tell() & 1) out.put8(0);
  };
  align();
  const uint32_t bits_at = static_cast<uint32_t>(out.tell());
  for (int i = 0; i < samples && samples > 2; ++i) out.put_le16(8);
  const uint32_t offsets_at = static_cast<uint32_t>(out.tell());
  for (uint32_t s = 0; s < strips && strips > 1; ++s) out.put_le32(offsets[s]);
  const uint32_t counts_at = static_cast<uint32_t>(out.tell());
  for (uint32_t s = 0; s < strips && strips > 1; ++s) out.put_le32(counts[s]);
  const uint32_t resolution_at = static_cast<uint32_t>(out.tell());
  out.put_le32(72);
  out.put_le32(1);
  const uint32_t map_at = static_cast<uint32_t>(out.tell());
  if (samples == 1) {
    for (int c = 2; c >= 0; --c) {  // red, green, blue, 16 bits each
      for (int i = 0; i < 256; ++i) out.put_le16(image->palette[i][c] * 257u);
    }
  }
  align();

  enum : uint16_t { kShort = 3, kLong = 4, kRational = 5 };
  Entry entries[16];
  int n = 0;
  entries[n++] = {256, kLong, 1, static_cast<uint32_t>(w)};
  entries[n++] = {257, kLong, 1, static_cast<uint32_t>(h)};
  entries[n++] = {258, kShort, static_cast<uint32_t>(samples), samples > 2 ? bits_at : 8u};
  entries[n++] = {259, kShort, 1, lzw ? 5u : 1u};
  entries[n++] = {262, kShort, 1, samples == 1 ? 3u : 2u};
  entries[n++] = {273, kLong, strips, strips > 1 ? offsets_at : offsets[0]};
  entries[n++] = {277, kShort, 1, static_cast<uint32_t>(samples)};
  entries[n++] = {278, kLong, 1, rows_per_strip};
  entries[n++] = {279, kLong, strips, strips > 1 ? counts_at : counts[0]};
  entries[n++] = {282, kRational, 1, resolution_at};
  entries[n++] = {283, kRational, 1, resolution_at};
  entries[n++] = {284, kShort, 1, 1};
  entries[n++] = {296, kShort, 1, 2};  // inches
  if (samples == 1) entries[n++] = {320, kShort, 768, map_at};
  if (samples == 4) entries[n++] = {338, kShort, 1, 2};  // unassociated alpha

  const uint32_t directory = static_cast<uint32_t>(out.tell());
  out.put_le16(static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) {
    out.put_le16(entries[i].tag);
    out.put_le16(entries[i].type);
    out.put_le32(entries[i].count);
    // A short value sits in the first two bytes of the field.
    if (entries[i].type == kShort && entries[i].count <= 2 && !(entries[i].tag == 258 && samples > 2)) {
      out.put_le16(entries[i].value);
      out.put_le16(0);
    } else {
      out.put_le32(entries[i].value);
    }
  }
  out.put_le32(0);  // no further directory
  uint8_t at[4];
  store_le32(at, directory);
  out.patch(4, at, 4);
  return KIT_OK;
}
