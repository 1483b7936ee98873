// The flic writer's encoders. Each builds one chunk's data in a bounded buffer and gives up as soon as
// it would reach its limit, so that the writer can fall back to the next kind of chunk.
#include "util/flic_encode.h"

#include <cstring>

#include "platform/byteorder.h"

namespace {

// Output bounded below limit bytes; a write that does not fit marks the whole encoding as given up.
class Out {
 public:
  Out(uint8_t* base, uint32_t limit) : base_(base), room_(limit ? limit - 1 : 0) {}
  bool ok() const { return ok_; }
  uint32_t size() const { return n_; }
  uint8_t* at(uint32_t pos) { return base_ + pos; }
  void put8(uint32_t v) {
    if (fits(1)) base_[n_++] = static_cast<uint8_t>(v);
  }
  void put16(uint32_t v) {
    if (fits(2)) store_le16(base_ + n_, v), n_ += 2;
  }
  void put(const uint8_t* p, uint32_t k) {
    if (fits(k)) std::memcpy(base_ + n_, p, k), n_ += k;
  }
  void give_up() { ok_ = false; }
  uint32_t result() const { return ok_ ? n_ : 0; }

 private:
  bool fits(uint32_t k) {
    if (ok_ && k <= room_ - n_) return true;
    ok_ = false;
    return false;
  }
  uint8_t* base_;
  uint32_t room_;
  uint32_t n_ = 0;
  bool ok_ = true;
};

// The rows of the current and the previous image, for the delta encoders.
struct RowPair {
  const uint8_t* cur;
  const uint8_t* prev;
  uint32_t width;
  bool same(uint32_t i) const { return cur[i] == prev[i]; }
  // Four bytes from i unchanged (bytes past the row end count as unchanged).
  bool unchanged4(uint32_t i) const {
    for (uint32_t j = i; j < i + 4 && j < width; ++j)
      if (!same(j)) return false;
    return true;
  }
  bool four_equal(uint32_t i) const { return cur[i + 1] == cur[i] && cur[i + 2] == cur[i] && cur[i + 3] == cur[i]; }
  // Words (byte pairs) of the row, for SS2.
  uint32_t words() const { return width / 2; }
  uint16_t word(uint32_t w) const { return load_le16(cur + 2 * w); }
  bool same_word(uint32_t w) const { return same(2 * w) && same(2 * w + 1); }
  bool unchanged_words2(uint32_t w) const { return same_word(w) && (w + 1 >= words() || same_word(w + 1)); }
};

bool rows_equal(const uint8_t* a, const uint8_t* b, uint32_t width) { return std::memcmp(a, b, width) == 0; }

}  // namespace

uint32_t flic_encode_palette(const uint8_t* palette, const uint8_t* old, bool whole,
                             uint8_t out[FLIC_PALETTE_DATA_MAX]) {
  auto same = [&](uint32_t e) { return std::memcmp(palette + 3 * e, old + 3 * e, 3) == 0; };
  uint32_t n = 2, packets = 0, p = 0;
  do {
    uint32_t s = p;
    if (!whole)
      while (p < 256 && same(p)) ++p;
    if (p == 256) break;
    uint32_t e = 256;
    if (!whole)
      for (e = p; e < 256 && !same(e);) ++e;
    out[n++] = static_cast<uint8_t>(p - s);
    out[n++] = static_cast<uint8_t>(e - p);  // 256 entries are written as 0
    std::memcpy(out + n, palette + 3 * p, 3 * (e - p));
    n += 3 * (e - p);
    ++packets;
    p = e;
  } while (p < 256);
  if (packets == 0) return 0;
  store_le16(out, packets);
  return n;
}

uint32_t flic_encode_brun(const uint8_t* image, uint32_t width, uint32_t height, uint8_t* out, uint32_t limit) {
  Out o(out, limit);
  for (uint32_t y = 0; y < height && o.ok(); ++y) {
    const uint8_t* row = image + static_cast<size_t>(y) * width;
    o.put8(0);
    uint32_t x = 0;
    while (x < width) {
      uint32_t run = 1;
      while (run < 127 && x + run < width && row[x + run] == row[x]) ++run;
      if (run >= 2) {
        o.put8(run);
        o.put8(row[x]);
        x += run;
      }
      // A literal takes each byte that differs from the one after it (the row's last byte always joins),
      // so it stops where the next run begins, and is empty when one begins at once.
      uint32_t len = 0;
      while (len < 127 && x + len < width && (x + len == width - 1 || row[x + len] != row[x + len + 1])) ++len;
      if (len > 0) {
        o.put8(0x100 - len);
        o.put(row + x, len);
        x += len;
      }
    }
  }
  return o.result();
}

uint32_t flic_encode_lc(const uint8_t* image, const uint8_t* previous, uint32_t width, uint32_t height,
                        uint8_t* out, uint32_t limit) {
  Out o(out, limit);
  uint32_t first = 0, last = height - 1;
  while (first < height && rows_equal(image + static_cast<size_t>(first) * width,
                                      previous + static_cast<size_t>(first) * width, width))
    ++first;
  if (first == height) return 0;
  while (last > first && rows_equal(image + static_cast<size_t>(last) * width,
                                    previous + static_cast<size_t>(last) * width, width))
    --last;
  o.put16(first);
  o.put16(last - first + 1);
  for (uint32_t y = first; y <= last && o.ok(); ++y) {
    RowPair r{image + static_cast<size_t>(y) * width, previous + static_cast<size_t>(y) * width, width};
    uint32_t count_at = o.size();
    o.put8(0);
    int64_t changed = static_cast<int64_t>(width) - 1;  // the last changed column, or -1
    while (changed >= 0 && r.same(static_cast<uint32_t>(changed))) --changed;
    uint32_t packets = 0;
    for (uint32_t x = 0; x <= changed && o.ok();) {
      // Skip: at most 255 unchanged bytes; the last change stops it in any case.
      uint32_t skip = 0;
      while (skip < 255 && r.same(x)) ++x, ++skip;
      o.put8(skip);
      uint32_t len = 1;
      if (x + 3 < width && r.four_equal(x)) {
        while (len < 127 && x + len <= changed && r.cur[x + len] == r.cur[x] && !r.unchanged4(x + len)) ++len;
        o.put8(0x100 - len);
        o.put8(r.cur[x]);
      } else {
        while (len < 127 && x + len < width && !r.unchanged4(x + len) &&
               !(x + len + 3 <= changed && r.four_equal(x + len)))
          ++len;
        o.put8(len);
        o.put(r.cur + x, len);
      }
      x += len;
      if (++packets > 255) o.give_up();
    }
    if (o.ok()) *o.at(count_at) = static_cast<uint8_t>(packets);
  }
  return o.result();
}

uint32_t flic_encode_ss2(const uint8_t* image, const uint8_t* previous, uint32_t width, uint32_t height,
                         uint8_t* out, uint32_t limit) {
  Out o(out, limit);
  o.put16(0);
  uint32_t lines = 0, skipped = 0;
  for (uint32_t y = 0; y < height && o.ok(); ++y) {
    RowPair r{image + static_cast<size_t>(y) * width, previous + static_cast<size_t>(y) * width, width};
    if (rows_equal(r.cur, r.prev, width)) {
      ++skipped;
      continue;
    }
    if (skipped) o.put16(0x10000 - skipped);  // top bits 11: move down that many rows
    skipped = 0;
    ++lines;
    uint32_t count_at = o.size();
    o.put16(0);
    int64_t changed = static_cast<int64_t>(r.words()) - 1;  // the last changed word
    while (changed >= 0 && r.same_word(static_cast<uint32_t>(changed))) --changed;
    uint32_t packets = 0;
    for (uint32_t x = 0; x <= changed && o.ok();) {
      // Skip: at most 127 unchanged words (254 bytes), written in bytes.
      uint32_t skip = 0;
      while (skip < 127 && r.same_word(x)) ++x, ++skip;
      o.put8(2 * skip);
      uint32_t len = 1;
      if (x == changed || r.word(x + 1) == r.word(x)) {
        while (len < 127 && x + len <= changed && r.word(x + len) == r.word(x) && !r.unchanged_words2(x + len))
          ++len;
        o.put8(0x100 - len);
        o.put(r.cur + 2 * x, 2);
      } else {
        while (len < 127 && x + len <= changed && !r.unchanged_words2(x + len) &&
               !(x + len + 2 <= changed && r.word(x + len + 1) == r.word(x + len) &&
                 r.word(x + len + 2) == r.word(x + len)))
          ++len;
        o.put8(len);
        o.put(r.cur + 2 * x, 2 * len);
      }
      x += len;
      ++packets;
    }
    if (o.ok()) store_le16(o.at(count_at), packets);
  }
  if (lines == 0) return 0;
  if (o.ok()) store_le16(o.at(0), lines);
  return o.result();
}
