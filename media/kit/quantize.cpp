// convertrgbtopal: a 24- or 32-bit picture to 8 bits. Pictures with few enough colours keep them
// exactly; others get a palette by median cut over a 5-bit-per-channel histogram, each pixel taking the
// nearest entry.
#include <cstring>

#include "media/kit/buffer.h"
#include "media/kit/kit.h"
#include "media/kit/lock.h"
#include "media/kit/picture.h"

namespace {

// One bin for each 15-bit colour: 5 bits of blue, green and red.
constexpr int kBins = 32768;

inline uint32_t colour_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
// Keeps the top 5 bits of each channel: blue 200 (11001000) gives bin bits 0..4 = 25; green and
// red go to bits 5..9 and 10..14.
inline int bin_of(uint32_t c) { return int((c >> 3) & 31) | int((c >> 11) & 31) << 5 | int((c >> 19) & 31) << 10; }

// The distinct colours of a picture, when there are at most limit of them.
class ColourSet {
 public:
  // Every key starts as kEmpty; colour_at gives only 24-bit values, so no colour equals it.
  explicit ColourSet(int limit) : limit_(limit) { std::memset(keys_, 0xFF, sizeof keys_); }
  // The index of a colour, added when new; -1 once there are more than limit colours.
  int index(uint32_t c) {
    // The top 9 bits of the product give a slot 0..511; with at most 256 colours stored the table
    // is never more than half full, so linear probing always ends at the colour or a free slot.
    uint32_t slot = (c * 2654435761u) >> 23;
    while (keys_[slot] != kEmpty && keys_[slot] != c) slot = (slot + 1) & 511;
    if (keys_[slot] == c) return values_[slot];
    // A new colour past the limit is not stored and makes the caller give up the exact palette.
    if (count_ == limit_) return -1;
    keys_[slot] = c;
    values_[slot] = static_cast<int16_t>(count_);
    colours_[count_] = c;
    return count_++;
  }
  int count() const { return count_; }
  uint32_t colour(int i) const { return colours_[i]; }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  int limit_, count_ = 0;
  uint32_t keys_[512];
  int16_t values_[512];
  uint32_t colours_[256];
};

// A box of histogram bins; after shrink its bounds are tight around the bins it holds, unless it
// holds none.
struct Box {
  int lo[3], hi[3];  // inclusive bin bounds per channel (blue, green, red)
  uint64_t pixels;
};

int bin_at(int b, int g, int r) { return b | g << 5 | r << 10; }

// Recounts the box's pixels and pulls each bound in to the outermost occupied bin; an empty box
// keeps its old bounds with pixels 0.
void shrink(Box* box, const uint32_t* count) {
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  box->pixels = 0;
  for (int r = box->lo[2]; r <= box->hi[2]; ++r)
    for (int g = box->lo[1]; g <= box->hi[1]; ++g)
      for (int b = box->lo[0]; b <= box->hi[0]; ++b) {
        const uint32_t n = count[bin_at(b, g, r)];
        if (!n) continue;
        box->pixels += n;
        const int v[3] = {b, g, r};
        for (int k = 0; k < 3; ++k) {
          lo[k] = v[k] < lo[k] ? v[k] : lo[k];
          hi[k] = v[k] > hi[k] ? v[k] : hi[k];
        }
      }
  if (box->pixels) std::memcpy(box->lo, lo, sizeof lo), std::memcpy(box->hi, hi, sizeof hi);
}

// Splits the box at the median of its longest side; false when it holds a single bin.
bool split(Box* box, Box* other, const uint32_t* count) {
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (box->hi[k] - box->lo[k] > box->hi[axis] - box->lo[axis]) axis = k;
  // A box shrunk to one bin on its longest side is one bin on every side.
  if (box->hi[axis] == box->lo[axis]) return false;
  // Pixels per slice along the axis, then the slice where half of them are passed.
  uint64_t slice[32] = {};
  for (int r = box->lo[2]; r <= box->hi[2]; ++r)
    for (int g = box->lo[1]; g <= box->hi[1]; ++g)
      for (int b = box->lo[0]; b <= box->hi[0]; ++b) {
        const int v[3] = {b, g, r};
        slice[v[axis]] += count[bin_at(b, g, r)];
      }
  uint64_t seen = 0;
  int cut = box->lo[axis];
  // The cut stops at hi − 1 at most, so the other half keeps at least the occupied top slice. With
  // slices 2..5 holding 1, 1, 1, 7 pixels, half of 10 is never reached before 5, so the box keeps
  // 2..4 and the other gets 5.
  for (int v = box->lo[axis]; v < box->hi[axis]; ++v) {
    seen += slice[v];
    cut = v;
    if (seen * 2 >= box->pixels) break;
  }
  *other = *box;
  box->hi[axis] = cut;
  other->lo[axis] = cut + 1;
  shrink(box, count);
  shrink(other, count);
  return true;
}

}  // namespace

extern "C" int32_t VEXIL_API convertrgbtopal(int32_t colors, const KitImage* source, KitImage* dest) {
  if (colors < 2 || colors > 256 || !kit_picture_ok(source) || !kit_picture_ok(dest) ||
      (source->bits != 24 && source->bits != 32) || dest->bits != 8 || source->width != dest->width ||
      source->height != dest->height)
    return KIT_BAD_ARG;
  // Taken only after the arguments pass.
  std::lock_guard<std::mutex> hold(kit_lock());
  // step is 3 or 4; colour_at reads only blue, green and red, so alpha plays no part.
  const int32_t w = source->width, h = source->height, step = source->bits / 8;
  std::memset(dest->palette, 0, sizeof dest->palette);

  // Few colours: keep them all.
  std::unique_ptr<ColourSet> exact(new (std::nothrow) ColourSet(colors));
  if (!exact) return KIT_NO_MEMORY;
  bool fits = true;
  for (int32_t y = 0; y < h && fits; ++y) {
    const uint8_t* in = source->pixels + static_cast<int64_t>(y) * source->pitch;
    // First pass only checks whether the picture fits in colors entries; no pixel is written until
    // it does.
    for (int32_t x = 0; x < w && fits; ++x) fits = exact->index(colour_at(in + step * x)) >= 0;
  }
  if (fits) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* in = source->pixels + static_cast<int64_t>(y) * source->pitch;
      uint8_t* out = dest->pixels + static_cast<int64_t>(y) * dest->pitch;
      // Every colour is already in the set, so index returns the entries in order of first
      // appearance in the buffer, which starts at the bottom row.
      for (int32_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(exact->index(colour_at(in + step * x)));
    }
    for (int i = 0; i < exact->count(); ++i) {
      const uint32_t c = exact->colour(i);
      dest->palette[i][0] = static_cast<uint8_t>(c);
      dest->palette[i][1] = static_cast<uint8_t>(c >> 8);
      dest->palette[i][2] = static_cast<uint8_t>(c >> 16);
    }
    dest->colors = exact->count();
    return KIT_OK;
  }

  KitBuffer<uint32_t> count = kit_alloc<uint32_t>(kBins);
  // Per bin sums of blue, green and red, so each palette entry and each bin's mean colour are true
  // averages, not bin centres.
  KitBuffer<uint64_t> sums = kit_alloc<uint64_t>(kBins * 3);
  KitBuffer<int16_t> nearest = kit_alloc<int16_t>(kBins);
  if (!count || !sums || !nearest) return KIT_NO_MEMORY;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = source->pixels + static_cast<int64_t>(y) * source->pitch;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = in + step * x;
      const int b = bin_of(colour_at(p));
      ++count[b];
      for (int k = 0; k < 3; ++k) sums[3 * b + k] += p[k];
    }
  }
  // boxes[n] is written only while n < colors ≤ 256, so it stays in range.
  Box boxes[256];
  boxes[0] = Box{{0, 0, 0}, {31, 31, 31}, 0};
  shrink(&boxes[0], count.get());
  int n = 1;
  while (n < colors) {
    // The most populous box that can still be split.
    int pick = -1;
    for (int i = 0; i < n; ++i) {
      const bool splittable = boxes[i].lo[0] != boxes[i].hi[0] || boxes[i].lo[1] != boxes[i].hi[1] ||
                              boxes[i].lo[2] != boxes[i].hi[2];
      // Splitting the box with most pixels first spends entries where most of the picture lies.
      if (splittable && (pick < 0 || boxes[i].pixels > boxes[pick].pixels)) pick = i;
    }
    // Stops early when no box can be split, so n, and dest's colors, can stay under the count
    // asked for.
    if (pick < 0 || !split(&boxes[pick], &boxes[n], count.get())) break;
    ++n;
  }
  for (int i = 0; i < n; ++i) {
    uint64_t total[3] = {0, 0, 0}, pixels = 0;
    const Box& box = boxes[i];
    for (int r = box.lo[2]; r <= box.hi[2]; ++r)
      for (int g = box.lo[1]; g <= box.hi[1]; ++g)
        for (int b = box.lo[0]; b <= box.hi[0]; ++b) {
          const int bin = bin_at(b, g, r);
          pixels += count[bin];
          for (int k = 0; k < 3; ++k) total[k] += sums[3 * bin + k];
        }
    // Each entry is its box's rounded mean colour, in blue, green, red order like the pixels.
    for (int k = 0; k < 3; ++k) dest->palette[i][k] = static_cast<uint8_t>(pixels ? (total[k] + pixels / 2) / pixels : 0);
  }
  dest->colors = n;

  // Each bin in use maps to the entry nearest its mean colour.
  for (int bin = 0; bin < kBins; ++bin) {
    nearest[bin] = -1;
    if (!count[bin]) continue;
    int best = 0;
    int64_t best_d = -1;
    for (int i = 0; i < n; ++i) {
      int64_t d = 0;
      for (int k = 0; k < 3; ++k) {
        const int64_t v = static_cast<int64_t>((sums[3 * bin + k] + count[bin] / 2) / count[bin]) - dest->palette[i][k];
        d += v * v;
      }
      if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    nearest[bin] = static_cast<int16_t>(best);
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = source->pixels + static_cast<int64_t>(y) * source->pitch;
    uint8_t* out = dest->pixels + static_cast<int64_t>(y) * dest->pitch;
    // Every pixel's bin was counted, so its nearest entry is never −1.
    for (int32_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(nearest[bin_of(colour_at(in + step * x))]);
  }
  return KIT_OK;
}
