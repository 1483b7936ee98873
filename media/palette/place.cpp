// Placing new colours into palette slots: two greedy placements, the better kept.
#include "media/palette/place.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "util/util_block.h"

void PaletteCountUsage(const uint8_t* frame, int32_t width, int32_t height, int32_t pitch, int32_t x_offset,
                       int32_t y_offset, int32_t right, int32_t bottom, uint64_t usage[256]) {
  if (width <= 0 || height <= 0) return;
  auto clip = [](int64_t v, int64_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  const int64_t x0 = clip(std::llabs(static_cast<int64_t>(x_offset)), width);
  const int64_t y0 = clip(std::llabs(static_cast<int64_t>(y_offset)), height);
  const int64_t vw = width - x0 - clip(right, width - x0);
  const int64_t vh = height - y0 - clip(bottom, height - y0);
  const uint64_t canvas = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (!frame || pitch < width) {
    usage[0] += canvas;
    return;
  }
  for (int64_t y = 0; y < vh; ++y) {
    const uint8_t* p = frame + (y0 + y) * pitch + x0;
    for (int64_t x = 0; x < vw; ++x) ++usage[p[x]];
  }
  usage[0] += canvas - static_cast<uint64_t>(vw) * static_cast<uint64_t>(vh);
}

namespace {

// A colour (its position in box order) in a slot (its palette index), with what decides between pairs.
struct Pair {
  bool valid = false;
  int32_t colour = 0, slot = 0;
  uint64_t cost = 0, usage = 0;
  uint32_t distance = 0;
  int32_t diff = 0;  // |colour - slot|
};

// The pair ranked first when choosing what to place next: the larger cost, then the larger usage, the
// smaller distance, the smaller index difference.
bool ranks_above(const Pair& a, const Pair& b) {
  if (a.cost != b.cost) return a.cost > b.cost;
  if (a.usage != b.usage) return a.usage > b.usage;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.diff < b.diff;
}

// The better option for one colour (or one slot): the smaller cost, then the larger usage, the smaller
// distance, the smaller index difference.
bool better(const Pair& a, const Pair& b) {
  if (a.cost != b.cost) return a.cost < b.cost;
  if (a.usage != b.usage) return a.usage > b.usage;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.diff < b.diff;
}

// Whether the chosen colour goes into the runner-up's slot instead of its own. The distance comparison
// runs the other way from the ranking; it decides only between pairs of equal cost and usage, in
// practice slots the previous frame does not use, where the frame cannot see the difference.
bool yields_to(const Pair& chosen, const Pair& runner) {
  if (chosen.cost != runner.cost) return chosen.cost < runner.cost;
  if (chosen.usage != runner.usage) return chosen.usage < runner.usage;
  if (chosen.distance != runner.distance) return chosen.distance < runner.distance;
  return chosen.diff > runner.diff;
}

struct Placement {
  const uint8_t* old;
  int32_t first, slots, count;
  const uint64_t* usage;
  const uint16_t* distance;  // count × slots: distance of colour c to the old colour of slot first + s

  Pair pair(int32_t c, int32_t s) const {
    Pair p;
    p.valid = true;
    p.colour = c;
    p.slot = first + s;
    p.usage = usage[first + s];
    p.distance = distance[static_cast<size_t>(c) * slots + s];
    p.cost = p.distance * p.usage;
    p.diff = std::abs(c - (first + s));
    return p;
  }
};

// One candidate palette being filled.
struct Candidate {
  uint8_t palette[768];
  bool placed[256] = {};  // colours
  bool filled[256] = {};  // slots, relative to first
};

void put(const Placement& pl, Candidate* k, const uint8_t* colours, int32_t c, int32_t slot) {
  std::memcpy(k->palette + 3 * slot, colours + 3 * c, 3);
  k->placed[c] = true;
  k->filled[slot - pl.first] = true;
}

// Colour order: the colour whose best free slot is the costliest goes first. best_slot(k, c) is the
// best free slot of unplaced colour c (an invalid pair when none is free).
template <typename BestSlot>
bool colour_step(const Placement& pl, Candidate* k, const uint8_t* colours, BestSlot best_slot) {
  Pair best[256];
  Pair chosen;
  for (int32_t c = 0; c < pl.count; ++c) {
    if (k->placed[c]) continue;
    best[c] = best_slot(*k, c);
    if (best[c].valid && (!chosen.valid || ranks_above(best[c], chosen))) chosen = best[c];
  }
  if (!chosen.valid) return false;
  Pair runner;
  for (int32_t c = 0; c < pl.count; ++c)
    if (!k->placed[c] && c != chosen.colour && best[c].valid && (!runner.valid || ranks_above(best[c], runner)))
      runner = best[c];
  put(pl, k, colours, chosen.colour, runner.valid && yields_to(chosen, runner) ? runner.slot : chosen.slot);
  return true;
}

// Slot order: the free slot whose best colour is the costliest is filled first. best_colour(k, s, skip)
// is the best unplaced colour for slot s other than skip.
template <typename BestColour>
bool slot_step(const Placement& pl, Candidate* k, const uint8_t* colours, BestColour best_colour) {
  Pair chosen;
  for (int32_t s = 0; s < pl.slots; ++s) {
    if (k->filled[s]) continue;
    Pair p = best_colour(*k, s, -1);
    if (p.valid && (!chosen.valid || ranks_above(p, chosen))) chosen = p;
  }
  if (!chosen.valid) return false;
  Pair runner;
  for (int32_t s = 0; s < pl.slots; ++s) {
    if (k->filled[s]) continue;
    Pair p = best_colour(*k, s, chosen.colour);
    if (p.valid && (!runner.valid || ranks_above(p, runner))) runner = p;
  }
  put(pl, k, colours, chosen.colour, runner.valid && yields_to(chosen, runner) ? runner.slot : chosen.slot);
  return true;
}

// The plain search: every best pair looked for afresh.
struct PlainSteps {
  const Placement& pl;
  const uint8_t* colours;

  Pair best_slot(const Candidate& k, int32_t c) const {
    Pair best;
    for (int32_t s = 0; s < pl.slots; ++s) {
      if (k.filled[s]) continue;
      Pair p = pl.pair(c, s);
      if (!best.valid || better(p, best)) best = p;
    }
    return best;
  }
  Pair best_colour(const Candidate& k, int32_t s, int32_t skip) const {
    Pair best;
    for (int32_t c = 0; c < pl.count; ++c) {
      if (k.placed[c] || c == skip) continue;
      Pair p = pl.pair(c, s);
      if (!best.valid || better(p, best)) best = p;
    }
    return best;
  }
  bool colour_step(Candidate* k) {
    return ::colour_step(pl, k, colours, [this](const Candidate& kk, int32_t c) { return best_slot(kk, c); });
  }
  bool slot_step(Candidate* k) {
    return ::slot_step(pl, k, colours,
                       [this](const Candidate& kk, int32_t s, int32_t skip) { return best_colour(kk, s, skip); });
  }
};

// The same search from preference lists made once: each colour's slots and each slot's colours sorted
// best first, walked past what is taken.
struct ListSteps {
  const Placement& pl;
  const uint8_t* colours;
  uint8_t* by_colour;  // count × slots: slot (relative) order for each colour
  uint8_t* by_slot;    // slots × count: colour order for each slot
  int32_t colour_cursor[256] = {};
  int32_t slot_cursor[256] = {};

  // Fills order with 0 .. n - 1, best option first (ties by index, as the plain search meets them).
  template <typename PairOf>
  static void sort_options(uint8_t* order, int32_t n, PairOf pair_of) {
    for (int32_t i = 0; i < n; ++i) order[i] = static_cast<uint8_t>(i);
    std::sort(order, order + n, [&](uint8_t a, uint8_t b) {
      const Pair pa = pair_of(a), pb = pair_of(b);
      return better(pa, pb) || (!better(pb, pa) && a < b);
    });
  }
  void ready() {
    for (int32_t c = 0; c < pl.count; ++c)
      sort_options(by_colour + static_cast<size_t>(c) * pl.slots, pl.slots, [&](int32_t s) { return pl.pair(c, s); });
    for (int32_t s = 0; s < pl.slots; ++s)
      sort_options(by_slot + static_cast<size_t>(s) * pl.count, pl.count, [&](int32_t c) { return pl.pair(c, s); });
  }
  // The first free slot in c's list; the cursor moves past filled ones for good.
  Pair best_slot(const Candidate& k, int32_t c) {
    const uint8_t* order = by_colour + static_cast<size_t>(c) * pl.slots;
    int32_t& i = colour_cursor[c];
    while (i < pl.slots && k.filled[order[i]]) ++i;
    return i < pl.slots ? pl.pair(c, order[i]) : Pair();
  }
  // The first unplaced colour other than skip in s's list; the cursor moves past placed ones.
  Pair best_colour(const Candidate& k, int32_t s, int32_t skip) {
    const uint8_t* order = by_slot + static_cast<size_t>(s) * pl.count;
    int32_t& i = slot_cursor[s];
    while (i < pl.count && k.placed[order[i]]) ++i;
    for (int32_t j = i; j < pl.count; ++j)
      if (!k.placed[order[j]] && order[j] != skip) return pl.pair(order[j], s);
    return Pair();
  }
  bool colour_step(Candidate* k) {
    return ::colour_step(pl, k, colours, [this](const Candidate& kk, int32_t c) { return best_slot(kk, c); });
  }
  bool slot_step(Candidate* k) {
    return ::slot_step(pl, k, colours,
                       [this](const Candidate& kk, int32_t s, int32_t skip) { return best_colour(kk, s, skip); });
  }
};

uint16_t distance_of(const uint8_t* a, const uint8_t* b) {
  int64_t d2 = 0;
  for (int i = 0; i < 3; ++i) d2 += (a[i] - b[i]) * (a[i] - b[i]);
  return static_cast<uint16_t>(std::lround(std::sqrt(10000.0 * static_cast<double>(d2))));
}

uint64_t total_cost(const Placement& pl, const Candidate& k) {
  uint64_t total = 0;
  for (int32_t s = pl.first; s < pl.first + pl.slots; ++s)
    total += pl.usage[s] * distance_of(pl.old + 3 * s, k.palette + 3 * s);
  return total;
}

}  // namespace

namespace {

// Runs both placements with the given steps and copies the cheaper one into the palette.
template <typename Steps>
void place_with(Steps* steps, const Placement& pl, uint8_t palette[768], Candidate* cand) {
  Candidate* by_colour = new (&cand[0]) Candidate();
  Candidate* by_slot = new (&cand[1]) Candidate();
  std::memcpy(by_colour->palette, palette, 768);
  std::memcpy(by_slot->palette, palette, 768);
  for (bool more = true; more;) {
    const bool a = steps->colour_step(by_colour);
    const bool b = steps->slot_step(by_slot);
    more = a || b;
  }
  const Candidate* pick = total_cost(pl, *by_slot) <= total_cost(pl, *by_colour) ? by_slot : by_colour;
  std::memcpy(palette + 3 * pl.first, pick->palette + 3 * pl.first, 3 * static_cast<size_t>(pl.slots));
}

void place(uint8_t palette[768], int32_t first, int32_t slots, const uint8_t* colours, int32_t count,
           const uint64_t usage[256], bool plain) {
  if (count <= 0 || slots <= 0 || first < 0 || first + slots > 256) return;
  if (count > slots) count = slots;
  UtilBlock<uint16_t> distance(UtilSizeProduct(count, slots));
  UtilBlock<Candidate> cand(2);
  UtilBlock<uint8_t> lists(plain ? 1 : UtilSizeProduct(2 * count, slots));
  if (!distance || !cand || !lists) {  // short of memory: box order
    std::memcpy(palette + 3 * first, colours, 3 * static_cast<size_t>(count));
    return;
  }
  for (int32_t c = 0; c < count; ++c)
    for (int32_t s = 0; s < slots; ++s)
      distance[static_cast<size_t>(c) * slots + s] = distance_of(colours + 3 * c, palette + 3 * (first + s));
  const Placement pl{palette, first, slots, count, usage, distance.get()};
  if (plain) {
    PlainSteps steps{pl, colours};
    place_with(&steps, pl, palette, cand.get());
  } else {
    ListSteps steps{pl, colours, lists.get(), lists.get() + static_cast<size_t>(count) * slots};
    steps.ready();
    place_with(&steps, pl, palette, cand.get());
  }
}

}  // namespace

void PalettePlace(uint8_t palette[768], int32_t first, int32_t slots, const uint8_t* colours, int32_t count,
                  const uint64_t usage[256]) {
  place(palette, first, slots, colours, count, usage, false);
}

void PalettePlaceReference(uint8_t palette[768], int32_t first, int32_t slots, const uint8_t* colours,
                           int32_t count, const uint64_t usage[256]) {
  place(palette, first, slots, colours, count, usage, true);
}
