// The Huffman encoder: counts values, merges the lightest entries of a weight-sorted list into a code
// tree, and writes the tree in the pre-order form the runtime's tree reader rebuilds.
#include "util/huff.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"
#include "util/utilmalloc.h"

namespace {

constexpr uint32_t kInternal = 0x10000;  // node identifiers: values below, internal node k = kInternal + k
constexpr uint32_t kWorkEntries = 65536;
constexpr uint32_t kEscapeMinHits = 32;
constexpr uint32_t kMaxDepth = 30;

bool is_word(const HUFF* h) { return h->low != nullptr; }
uint32_t table_size(const HUFF* h) { return is_word(h) ? 65536u : 256u; }

uint32_t add_sat(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

void shift_in(HUFF* h, uint32_t value) {
  if (h->recent[0] == value) return;
  h->recent[2] = h->recent[1];
  h->recent[1] = h->recent[0];
  h->recent[0] = value;
}

// The tree builder's working arrays, shared by every tree of the process: weights and the two children
// of each internal node. The outermost HuffStartEncode of a thread holds g_busy, so calls on several
// threads wait for each other instead of sharing the arrays; the nested byte-tree calls reuse them.
struct WorkArrays {
  uint32_t* weights = nullptr;
  uint32_t* zero = nullptr;
  uint32_t* one = nullptr;
};
WorkArrays g_work;
std::atomic<bool> g_busy{false};
thread_local int t_depth = 0;

class WorkLock {
 public:
  WorkLock() : outer_(t_depth == 0) {
    if (outer_)
      while (g_busy.exchange(true, std::memory_order_acquire)) plat_sleep(1);
    ++t_depth;
  }
  ~WorkLock() {
    --t_depth;
    if (outer_) g_busy.store(false, std::memory_order_release);
  }
  WorkLock(const WorkLock&) = delete;
  WorkLock& operator=(const WorkLock&) = delete;

 private:
  bool outer_;
};

// Allocates the working arrays when absent and then releases them when this scope ends.
class WorkOwner {
 public:
  WorkOwner() {
    if (g_work.weights) return;
    g_work.weights = static_cast<uint32_t*>(utilmalloc(kWorkEntries * 4));
    g_work.zero = static_cast<uint32_t*>(utilmalloc(kWorkEntries * 4));
    g_work.one = static_cast<uint32_t*>(utilmalloc(kWorkEntries * 4));
    owns_ = true;
    if (!g_work.weights || !g_work.zero || !g_work.one) release();
  }
  ~WorkOwner() {
    if (owns_) release();
  }
  bool ok() const { return g_work.weights != nullptr; }
  WorkOwner(const WorkOwner&) = delete;
  WorkOwner& operator=(const WorkOwner&) = delete;

 private:
  void release() {
    utilfree(g_work.weights);
    utilfree(g_work.zero);
    utilfree(g_work.one);
    g_work = WorkArrays();
    owns_ = false;
  }
  bool owns_ = false;
};

// The list of pending node identifiers, sorted by descending weight.
class SortedList {
 public:
  SortedList(const HUFF* h, uint32_t capacity)
      : h_(h), capacity_(capacity), ids_(static_cast<uint32_t*>(utilmalloc(capacity * 4))) {}
  ~SortedList() { utilfree(ids_); }
  SortedList(const SortedList&) = delete;
  SortedList& operator=(const SortedList&) = delete;

  bool ok() const { return ids_ != nullptr; }
  uint32_t size() const { return m_; }
  uint32_t at(uint32_t i) const { return ids_[i]; }

  uint32_t weight(uint32_t id) const { return id < kInternal ? h_->counts[id] : g_work.weights[id - kInternal]; }

  // The new entry goes after every entry of equal or greater weight. When the entry found there weighs
  // as much as the last entry, it moves to the end instead of shifting the whole tail up.
  bool insert(uint32_t id) {
    if (m_ >= capacity_) return false;
    uint32_t w = weight(id);
    uint32_t lo = 0, hi = m_;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (weight(ids_[mid]) < w) hi = mid;
      else lo = mid + 1;
    }
    uint32_t p = lo;
    if (p < m_ && weight(ids_[p]) == weight(ids_[m_ - 1])) {
      ids_[m_] = ids_[p];
    } else {
      std::memmove(ids_ + p + 1, ids_ + p, (m_ - p) * sizeof(uint32_t));
    }
    ids_[p] = id;
    ++m_;
    return true;
  }

  void drop_last_two() { m_ -= 2; }

 private:
  const HUFF* h_;
  uint32_t capacity_;
  uint32_t* ids_;
  uint32_t m_ = 0;
};

void put_bit(HUFF* h, uint32_t bit) { ZLTFilePutBits(h->output, bit, 1); }

void put_leaf(HUFF* h, uint32_t value) {
  if (is_word(h)) {
    HuffEncode(h->low, static_cast<uint16_t>(value & 0xFF));
    HuffEncode(h->high, static_cast<uint16_t>(value >> 8));
  } else {
    ZLTFilePut8(h->output, static_cast<uint8_t>(value));
  }
}

void put_escapes(HUFF* h) {
  for (uint32_t e : h->escapes) ZLTFilePutBits(h->output, e, 16);
}

// Gives every leaf below node its length and bit-reversed code (the root's branch in bit 0). Stops
// descending once a node lies deeper than kMaxDepth.
void assign_codes(HUFF* h, uint32_t node, uint32_t depth, uint32_t path) {
  if (depth > kMaxDepth) {
    h->too_long = 1;
    return;
  }
  if (node < kInternal) {
    h->lengths[node] = static_cast<uint8_t>(depth);
    h->counts[node] = path;
    return;
  }
  uint32_t k = node - kInternal;
  assign_codes(h, g_work.zero[k], depth + 1, path);
  assign_codes(h, g_work.one[k], depth + 1, path | (1u << depth));
}

// Internal nodes of the subtree at node, counting node; false when some branch-0 subtree holds more
// than 65535 of them (the decoder's distance field could not span it).
bool count_internal(uint32_t node, uint32_t* count) {
  if (node < kInternal) {
    *count = 0;
    return true;
  }
  uint32_t k = node - kInternal, zero = 0, one = 0;
  if (!count_internal(g_work.zero[k], &zero) || zero > 65535) return false;
  if (!count_internal(g_work.one[k], &one)) return false;
  *count = 1 + zero + one;
  return true;
}

void put_children(HUFF* h, uint32_t k) {
  for (uint32_t child : {g_work.zero[k], g_work.one[k]}) {
    if (child >= kInternal) {
      put_bit(h, 1);
      put_children(h, child - kInternal);
    } else {
      put_bit(h, 0);
      put_leaf(h, child);
    }
  }
}

// Picks the three escape values: the lowest values without counts, each above the previous one. An
// escape hit at least kEscapeMinHits times while counting becomes a leaf weighted by its hits.
bool choose_escapes(HUFF* h) {
  uint32_t start = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t v = start;
    while (v <= 0xFFFF && h->counts[v] != 0) ++v;
    if (v > 0xFFFF) return false;
    if (h->escapes[i] >= kEscapeMinHits) h->counts[v] = h->escapes[i];
    else h->lengths[v] = HUFF_NO_CODE;
    h->escapes[i] = v;
    start = v + 1;
  }
  return true;
}

}  // namespace

extern "C" {

HUFF* VEXIL_API HuffOpen(uint8_t byte_tree) {
  auto* h = static_cast<HUFF*>(utilmalloc(sizeof(HUFF)));
  if (!h) return nullptr;
  std::memset(h, 0, sizeof(*h));
  uint32_t size = byte_tree ? 256u : 65536u;
  auto* tables = static_cast<uint8_t*>(utilmalloc(size + size * 4));
  if (!tables) {
    utilfree(h);
    return nullptr;
  }
  // Cleared so that coding before any HuffStartEncode writes nothing rather than stale codes.
  std::memset(tables, HUFF_NO_CODE, size);
  std::memset(tables + size, 0, size * 4);
  h->lengths = tables;
  h->counts = reinterpret_cast<uint32_t*>(tables + size);
  if (!byte_tree) {
    h->low = HuffOpen(1);
    h->high = HuffOpen(1);
    if (!h->low || !h->high) {
      HuffClose(h);
      return nullptr;
    }
  }
  return h;
}

void VEXIL_API HuffSetOutput(HUFF* h, ZLTFILE* output) {
  if (!h) return;
  h->output = output;
  if (h->low) h->low->output = output;
  if (h->high) h->high->output = output;
}

void VEXIL_API HuffClose(HUFF* h) {
  if (!h) return;
  HuffClose(h->low);
  HuffClose(h->high);
  utilfree(h->lengths);
  utilfree(h);
}

void VEXIL_API HuffInitStats(HUFF* h) {
  if (!h) return;
  std::memset(h->counts, 0, table_size(h) * sizeof(uint32_t));
  h->has_stats = 0;
  for (int i = 0; i < 3; ++i) h->recent[i] = h->escapes[i] = 0;
}

void VEXIL_API HuffInitLasts(HUFF* h) {
  if (!h) return;
  h->recent[0] = h->recent[1] = h->recent[2] = 0;
}

void VEXIL_API HuffAddStat(HUFF* h, uint16_t value) {
  if (!h) return;
  if (!is_word(h)) {
    if (value > 255) return;
    h->has_stats = 1;
    h->counts[value] = add_sat(h->counts[value], 1);
    return;
  }
  h->has_stats = 1;
  for (int i = 0; i < 3; ++i) {
    if (h->recent[i] != value) continue;
    if (h->counts[value] == 0) h->counts[value] = 1;
    h->escapes[i] = add_sat(h->escapes[i], 1);
    shift_in(h, value);
    return;
  }
  shift_in(h, value);
  h->counts[value] = add_sat(h->counts[value], 1);
}

int32_t VEXIL_API HuffStartEncode(HUFF* h) {
  if (!h) return -1;
  WorkLock lock;
  HuffInitLasts(h);
  if (!h->has_stats) {
    put_bit(h, 0);
    return 12;
  }
  WorkOwner work;
  SortedList list(h, table_size(h));
  if (!work.ok() || !list.ok()) return -1;
  const bool word = is_word(h);
  const uint32_t size = table_size(h);

  std::memset(h->lengths, HUFF_NO_CODE, size);
  put_bit(h, 1);
  if (word) {
    HuffInitStats(h->low);
    HuffInitStats(h->high);
    if (!choose_escapes(h)) return -1;
  }
  for (uint32_t v = 0; v < size; ++v) {
    if (h->counts[v] == 0) continue;
    if (word) {
      HuffAddStat(h->low, static_cast<uint16_t>(v & 0xFF));
      HuffAddStat(h->high, static_cast<uint16_t>(v >> 8));
    }
    list.insert(v);
  }
  const uint32_t n = list.size();
  if (n == 0) return -1;
  if (word && (HuffStartEncode(h->low) < 0 || HuffStartEncode(h->high) < 0)) return -1;

  h->values_coded = 0;
  h->bits = 0;
  if (n == 1) {
    uint32_t v = list.at(0);
    h->lengths[v] = 0;
    h->counts[v] = 0;
    if (word) put_escapes(h);
    put_bit(h, 0);
    put_leaf(h, v);
    put_bit(h, 0);
    return 20;
  }

  uint32_t k = 0;
  while (list.size() >= 2) {
    uint32_t a = list.at(list.size() - 2), b = list.at(list.size() - 1);
    g_work.zero[k] = a;
    g_work.one[k] = b;
    g_work.weights[k] = add_sat(list.weight(a), list.weight(b));
    list.drop_last_two();
    list.insert(kInternal + k);
    ++k;
  }
  const uint32_t root = kInternal + k - 1;
  assign_codes(h, root, 0, 0);
  if (h->too_long) return -1;
  if (word) put_escapes(h);
  put_bit(h, 1);
  uint32_t internal = 0;
  if (!count_internal(root, &internal)) return -1;
  put_children(h, k - 1);
  put_bit(h, 0);
  h->values_coded = 0;
  h->bits = 0;
  return static_cast<int32_t>(16 + 8 * k);
}

void VEXIL_API HuffEncode(HUFF* h, uint16_t value) {
  if (!h) return;
  uint32_t symbol = value;
  if (is_word(h)) {
    for (int i = 0; i < 3; ++i) {
      uint32_t e = h->escapes[i];
      if (h->recent[i] == value && e <= 0xFFFF && h->lengths[value] > h->lengths[e]) {
        symbol = e;
        break;
      }
    }
    shift_in(h, value);
  } else if (value > 255) {
    return;
  }
  uint8_t length = h->lengths[symbol];
  if (length == HUFF_NO_CODE) return;
  h->values_coded += is_word(h) ? 2 : 1;
  h->bits += length;
  if (length != 0) ZLTFilePutBits(h->output, h->counts[symbol], length);
}

}  // extern "C"
