// Colour reduction by box splitting. A box is a run of the list of distinct keys; a cut puts in its first
// half the keys whose constrained channels (a nonempty subset of red, green, blue) are all at most a
// threshold, and is chosen for the smallest sum of the halves' errors, weighted 30/58/12. Errors are
// computed exactly from per-box moments, so the fast search (prefix sums over the keys bucketed by the
// largest constrained channel) and the plain one (every candidate over every key) agree.
#include "media/palette/reduce.h"

#include <algorithm>
#include <cstdio>

#include "media/palette/palette.h"
#include "util/util_block.h"

namespace {

constexpr uint64_t kWeight[3] = {30, 58, 12};  // red, green, blue
constexpr int kCandidates = 7 * 64;            // candidates i = 0..447; 448..511 constrain nothing

struct Key {
  uint32_t key;
  uint64_t count;
  uint64_t sum[3];  // of the pixels' 8-bit levels
};

inline uint32_t level(uint32_t key, int c) { return (key >> (12 - 6 * c)) & 63; }

// Sums over a set of keys: pixels, 6-bit levels, 8-bit levels and weighted squared 6-bit levels.
struct Moments {
  uint64_t n = 0;
  uint64_t s[3] = {0, 0, 0};
  uint64_t w[3] = {0, 0, 0};
  uint64_t q = 0;
  void add(const Key& k) {
    n += k.count;
    uint64_t sq = 0;
    for (int c = 0; c < 3; ++c) {
      const uint64_t v = level(k.key, c);
      s[c] += k.count * v;
      w[c] += k.sum[c];
      sq += kWeight[c] * v * v;
    }
    q += k.count * sq;
  }
  void add(const Moments& o) {
    n += o.n;
    for (int c = 0; c < 3; ++c) {
      s[c] += o.s[c];
      w[c] += o.w[c];
    }
    q += o.q;
  }
  Moments minus(const Moments& o) const {
    Moments r;
    r.n = n - o.n;
    for (int c = 0; c < 3; ++c) {
      r.s[c] = s[c] - o.s[c];
      r.w[c] = w[c] - o.w[c];
    }
    r.q = q - o.q;
    return r;
  }
};

struct Colour {
  uint8_t v[3];
};

// The mean of a set: its pixels' 8-bit levels averaged and rounded, per channel.
Colour mean_of(const Moments& m) {
  Colour c;
  for (int i = 0; i < 3; ++i) c.v[i] = static_cast<uint8_t>((2 * m.w[i] + m.n) / (2 * m.n));
  return c;
}

// Σ count × Σ weight × (level - mean's top 6 bits)², from the moments. The terms are computed modulo
// 2^64; the sum itself is never negative and fits.
uint64_t error_of(const Moments& m, const Colour& mean) {
  uint64_t e = m.q;
  for (int c = 0; c < 3; ++c) {
    const uint64_t a = mean.v[c] >> 2;
    e += kWeight[c] * (a * a * m.n - 2 * a * m.s[c]);
  }
  return e;
}

// Whether a key goes to the first half of candidate i.
inline bool in_first(uint32_t key, int i) {
  const uint32_t t = i & 63;
  for (int c = 0; c < 3; ++c)
    if (!((i >> (6 + c)) & 1) && level(key, c) > t) return false;
  return true;
}

struct Box {
  uint32_t start = 0, count = 0;
  Moments m;
  Colour mean{};
  uint64_t error = 0;
  // The best cut, once searched: split is false for a box of one key.
  bool searched = false, split = false;
  int32_t candidate = -1;  // -1: a box of two keys, cut between them
  Moments first;           // moments of the first half
  Colour mean1{}, mean2{};
  uint64_t error1 = 0, error2 = 0;
  int64_t gain() const { return split ? static_cast<int64_t>(error - error1 - error2) : 0; }
};

// The best cut of a box among the candidates. first(i, &moments) gives the moments of candidate i's
// first half (called with i in increasing order); errors(i, half, mean) the error of a half (0 the
// first, 1 the second) against its mean. The lowest candidate wins ties.
template <typename FirstHalf, typename HalfError>
void choose_cut(Box* b, FirstHalf first, HalfError errors) {
  bool found = false;
  uint64_t best = 0;
  for (int i = 0; i < kCandidates; ++i) {
    Moments a;
    first(i, &a);
    if (a.n == 0 || a.n == b->m.n) continue;
    const Moments z = b->m.minus(a);
    const Colour ma = mean_of(a), mz = mean_of(z);
    const uint64_t ea = errors(i, 0, a, ma), ez = errors(i, 1, z, mz);
    if (!found || ea + ez < best) {
      found = true;
      best = ea + ez;
      b->candidate = i;
      b->first = a;
      b->mean1 = ma;
      b->mean2 = mz;
      b->error1 = ea;
      b->error2 = ez;
    }
  }
  b->split = found;
}

// The cut of a box of one or two keys: none, or between the two keys.
bool small_box(Box* b, const Key* keys) {
  if (b->count > 2) return false;
  b->split = b->count == 2;
  if (b->split) {
    b->candidate = -1;
    b->first = Moments();
    b->first.add(keys[b->start]);
    b->mean1 = mean_of(b->first);
    b->mean2 = mean_of(b->m.minus(b->first));
    b->error1 = b->error2 = 0;
  }
  return true;
}

// Per set of unconstrained channels u (7) and threshold t (64): the moments of the keys whose largest
// constrained level is t.
struct Buckets {
  Moments m[7][64];
};

void search_fast(Box* b, const Key* keys, Buckets* work) {
  b->searched = true;
  if (small_box(b, keys)) return;
  for (auto& row : work->m)
    for (auto& m : row) m = Moments();
  for (uint32_t k = b->start; k < b->start + b->count; ++k) {
    const uint32_t r = level(keys[k].key, 0), g = level(keys[k].key, 1), bl = level(keys[k].key, 2);
    const uint32_t top[7] = {std::max(r, std::max(g, bl)), std::max(g, bl), std::max(r, bl), bl,
                             std::max(r, g), g, r};
    for (int u = 0; u < 7; ++u) work->m[u][top[u]].add(keys[k]);
  }
  Moments prefix;
  choose_cut(
      b,
      [&](int i, Moments* a) {
        if ((i & 63) == 0) prefix = Moments();
        prefix.add(work->m[i >> 6][i & 63]);
        *a = prefix;
      },
      [](int, int, const Moments& m, const Colour& mean) { return error_of(m, mean); });
}

void search_reference(Box* b, const Key* keys, Buckets*) {
  b->searched = true;
  if (small_box(b, keys)) return;
  choose_cut(
      b,
      [&](int i, Moments* a) {
        for (uint32_t k = b->start; k < b->start + b->count; ++k)
          if (in_first(keys[k].key, i)) a->add(keys[k]);
      },
      [&](int i, int half, const Moments&, const Colour& mean) {
        uint64_t e = 0;
        for (uint32_t k = b->start; k < b->start + b->count; ++k) {
          if (in_first(keys[k].key, i) != (half == 0)) continue;
          uint64_t sum = 0;
          for (int c = 0; c < 3; ++c) {
            const int64_t d = static_cast<int64_t>(level(keys[k].key, c)) - (mean.v[c] >> 2);
            sum += kWeight[c] * static_cast<uint64_t>(d * d);
          }
          e += keys[k].count * sum;
        }
        return e;
      });
}

// Moves the first half of the box's cut to the front of its run; returns its key count.
uint32_t partition(const Box& b, Key* keys) {
  if (b.candidate < 0) return 1;
  Key* lo = keys + b.start;
  Key* hi = keys + b.start + b.count;
  while (lo < hi) {
    if (in_first(lo->key, b.candidate)) {
      ++lo;
    } else {
      --hi;
      std::swap(*lo, *hi);
    }
  }
  return static_cast<uint32_t>(lo - (keys + b.start));
}

}  // namespace

PaletteReduction PaletteReduce(const PaletteBin* bins, int32_t n, ZLTMessageFn callback, int method,
                               uint8_t* out) {
  PaletteReduction result;
  uint32_t distinct = 0;
  for (uint32_t k = 0; k < PALETTE_KEYS; ++k) distinct += bins[k].count != 0;
  if (distinct == 0) {
    result.status = PALETTE_REDUCE_EMPTY;
    return result;
  }
  n = std::max(0, std::min(n, 256));
  if (n == 0) return result;
  UtilBlock<Key> keys(distinct);
  UtilBlock<Box> boxes(n);
  UtilBlock<Buckets> work(1);
  if (!keys || !boxes || !work) {
    result.status = PALETTE_REDUCE_NO_MEMORY;
    return result;
  }
  for (uint32_t k = 0, d = 0; k < PALETTE_KEYS; ++k)
    if (bins[k].count) keys[d++] = Key{k, bins[k].count, {bins[k].sum[0], bins[k].sum[1], bins[k].sum[2]}};
  auto search = method == PALETTE_SPLIT_REFERENCE ? search_reference : search_fast;

  Box* box = boxes.get();
  for (int32_t i = 0; i < n; ++i) new (&box[i]) Box();
  box[0].count = distinct;
  for (uint32_t k = 0; k < distinct; ++k) box[0].m.add(keys[k]);
  box[0].mean = mean_of(box[0].m);
  box[0].error = error_of(box[0].m, box[0].mean);
  int32_t made = 1;
  if (n > 1) {
    search(&box[0], keys.get(), work.get());
    for (int32_t j = 0;; ++j) {
      if (callback) {
        char text[64];
        std::snprintf(text, sizeof text, "Reducing the number of colors (%i%%)...", static_cast<int>(j * 100 / n + 1));
        if (callback(text, j == 0 ? ZLT_MSG_FIRST : ZLT_MSG_PROGRESS)) break;
      }
      if (!box[j].searched) search(&box[j], keys.get(), work.get());
      int32_t best = 0;
      for (int32_t i = 1; i < made; ++i)
        if (box[i].gain() > box[best].gain()) best = i;
      // A cut that does not lower the error (even one that raises it, which the rounded means allow)
      // is not made.
      if (box[best].gain() <= 0) break;
      Box& b = box[best];
      Box& z = box[made];
      const uint32_t first = partition(b, keys.get());
      z.start = b.start + first;
      z.count = b.count - first;
      z.m = b.m.minus(b.first);
      z.mean = b.mean2;
      z.error = b.error2;
      b.count = first;
      b.m = b.first;
      b.mean = b.mean1;
      b.error = b.error1;
      b.searched = false;
      search(&b, keys.get(), work.get());
      if (++made == n) break;
    }
  }
  for (int32_t i = 0; i < made; ++i)
    for (int c = 0; c < 3; ++c) out[3 * i + c] = box[i].mean.v[c];
  result.colours = made;
  return result;
}
