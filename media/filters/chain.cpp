// The frame filter chain: plans the resampling stages, keeps the resamplers and the two alternating work
// buffers, and runs the steps in their fixed order.
#include "media/filters/chain.h"

#include <algorithm>
#include <cstring>

#include "media/filters/resample.h"
#include "media/filters/steps.h"
#include "util/util_block.h"

namespace {

// Largest soften amount: 100 %.
constexpr int64_t kFullSoften = 25600;

struct Buffer {
  UtilBlock<uint8_t> block;
  // Makes room for a width × height 32-bit picture (and 4 spare bytes, so a word can be read at the
  // last 24-bit pixel); false when memory is short or the size is beyond the allocator.
  bool fit(int32_t width, int32_t height) {
    const uint64_t area = UtilSizeProduct(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 4);
    if (area >= kUtilMaxBlock) return false;
    if (block.count() >= area + 4) return true;
    return block.reset(area + 4);
  }
};

FilterPicture picture32(const uint8_t* top, int32_t w, int32_t h) {
  FilterPicture p;
  p.top = top;
  p.pitch = 4 * static_cast<ptrdiff_t>(w);
  p.width = w;
  p.height = h;
  p.bits = 32;
  return p;
}

// One black row serves every black picture up to this width (its rows are all the same row); wider
// ones get a row of their own from the chain.
constexpr int32_t kBlackRowWidth = 32768;
uint32_t g_black_row[kBlackRowWidth + 1];  // never written

}  // namespace

struct FilterChain {
  FilterResampler* stage[2] = {nullptr, nullptr};
  int32_t stage_kind[2] = {0, 0};
  Buffer work[2];
  int32_t next = 0;  // the work buffer the next step writes
  Buffer early;      // the source deinterlaced before scaling
  UtilBlock<uint32_t> scratch;
  UtilBlock<uint8_t> black_row;  // for black pictures wider than the shared black row
  bool warned = false;
  ~FilterChain() {
    FilterResamplerDestroy(stage[0]);
    FilterResamplerDestroy(stage[1]);
  }
};

FilterChain* FilterChainCreate() { return UtilNew<FilterChain>(); }

int FilterChainBlack(const FilterChainSettings& s, FilterPicture* out) {
  if (s.scaled_width > kBlackRowWidth) {
    out->top = nullptr;
    return FILTER_CHAIN_NO_MEMORY;
  }
  *out = picture32(reinterpret_cast<const uint8_t*>(g_black_row), s.scaled_width, s.scaled_height);
  out->pitch = 0;
  return FILTER_CHAIN_BLANK;
}

void FilterChainDestroy(FilterChain* chain) { UtilDelete(chain); }

FilterStagePlan FilterPlanStages(int32_t sw, int32_t sh, const FilterChainSettings& s) {
  const int64_t W = s.scaled_width, H = s.scaled_height;
  // Amounts beyond 100 % would make the intermediate size negative.
  int64_t hx = std::min<int64_t>(s.soften & 0xFFFF, kFullSoften);
  int64_t hy = std::min<int64_t>(s.soften >> 16, kFullSoften);
  // Scaling that already changes a size at least as much as the soften makes the soften redundant.
  if ((W > sw ? W - sw : sw - W) * kFullSoften / sw >= hx) hx = 0;
  if (s.deinterlace == 8) hy = std::max<int64_t>(hy, kFullSoften / 2);
  if ((H > sh ? H - sh : sh - H) * kFullSoften / sh >= hy) hy = 0;
  FilterStagePlan p;
  if (hx || hy) {
    const int32_t m = static_cast<int32_t>(std::max<int64_t>(1, W * (kFullSoften - hx) / kFullSoften));
    const int32_t o = static_cast<int32_t>(std::max<int64_t>(1, H * (kFullSoften - hy) / kFullSoften));
    if (m != sw || o != sh) {
      p.w1 = m;
      p.h1 = o;
    }
    if (m != W || o != H) {
      p.w2 = static_cast<int32_t>(W);
      p.h2 = static_cast<int32_t>(H);
    }
  } else if (W != sw || H != sh) {
    p.w1 = static_cast<int32_t>(W);
    p.h1 = static_cast<int32_t>(H);
  }
  return p;
}

namespace {

// Keeps stage k a resampler from (sw, sh) to (dw, dh), or none when dw is 0. False when it cannot be made.
bool keep_stage(FilterChain* c, int k, int32_t kind, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  FilterResampler*& r = c->stage[k];
  if (r) {
    int32_t a, b, d, e;
    FilterResamplerSizes(r, &a, &b, &d, &e);
    if (dw && a == sw && b == sh && d == dw && e == dh && c->stage_kind[k] == kind) return true;
    FilterResamplerDestroy(r);
    r = nullptr;
  }
  if (!dw) return true;
  r = FilterResamplerCreate(kind, sw, sh, dw, dh);
  c->stage_kind[k] = kind;
  return r != nullptr;
}


// Delivers a black picture of the scaled size in place of the frame, with a warning the first time.
int blank(FilterChain* c, const FilterChainSettings& s, FilterPicture* out) {
  if (!c->warned && s.callback) {
    c->warned = true;
    s.callback("Not enough memory to scale or filter this picture: black frames are delivered in its place.",
               ZLT_MSG_WARNING);
  }
  if (FilterChainBlack(s, out) == FILTER_CHAIN_BLANK) return FILTER_CHAIN_BLANK;
  if (!c->black_row.reset(UtilSizeProduct(s.scaled_width, 4) + 4)) return FILTER_CHAIN_NO_MEMORY;
  std::memset(c->black_row.get(), 0, static_cast<size_t>(c->black_row.count()));
  *out = picture32(c->black_row.get(), s.scaled_width, s.scaled_height);
  out->pitch = 0;
  return FILTER_CHAIN_BLANK;
}

}  // namespace

int FilterChainRun(FilterChain* c, const FilterPicture& src, const FilterChainSettings& s, FilterPicture* out) {
  *out = src;
  if (!FilterPickRowReader(src.bits) || src.width < 1 || src.height < 1 || !src.top ||
      (src.bits == 8 && !src.palette) || s.scaled_width < 1 || s.scaled_height < 1)
    return FILTER_CHAIN_BAD_SOURCE;
  const int32_t W = s.scaled_width, H = s.scaled_height;
  const FilterStagePlan plan = FilterPlanStages(src.width, src.height, s);
  const int32_t mw = plan.w1 ? plan.w1 : src.width, mh = plan.w1 ? plan.h1 : src.height;
  if (!keep_stage(c, 0, s.kind, src.width, src.height, plan.w1, plan.h1) ||
      !keep_stage(c, 1, s.kind, mw, mh, plan.w2, plan.h2))
    return blank(c, s, out);
  const int32_t widest = std::max(src.width, std::max(mw, W));
  if (c->scratch.count() < UtilSizeProduct(widest, FILTER_SCRATCH_ROWS) &&
      !c->scratch.reset(UtilSizeProduct(widest, FILTER_SCRATCH_ROWS)))
    return blank(c, s, out);
  uint32_t* scratch = c->scratch.get();

  FilterPicture cur = src;
  // Takes the next work buffer for a picture of the scaled size; null when memory is short.
  auto take = [&]() -> uint8_t* {
    Buffer& b = c->work[c->next];
    if (!b.fit(W, H)) return nullptr;
    c->next ^= 1;
    return b.block.get();
  };

  // Fields are separated at the source's own height, before any vertical scaling mixes them.
  if ((s.deinterlace & 7) && src.height > 1) {
    uint8_t* d = nullptr;
    if (c->stage[0] || c->stage[1])
      d = c->early.fit(src.width, src.height) ? c->early.block.get() : nullptr;
    else
      d = take();
    if (!d) return blank(c, s, out);
    FilterPicture next = picture32(d, src.width, src.height);
    FilterDeinterlace(cur, s.deinterlace, d, next.pitch, scratch);
    cur = next;
  }
  for (FilterResampler* r : c->stage) {
    if (!r) continue;
    int32_t a, b, dw, dh;
    FilterResamplerSizes(r, &a, &b, &dw, &dh);
    // The intermediate size of a soften is at most the scaled size, so the work buffers hold it.
    uint8_t* d = take();
    if (!d) return blank(c, s, out);
    FilterPicture next = picture32(d, dw, dh);
    FilterResamplerApply(r, cur, d, next.pitch);
    cur = next;
  }
  FilterPointSettings point;
  point.gamma = s.gamma;
  point.black = s.black;
  point.levels = s.levels;
  point.brightness = s.brightness;
  if (FilterPointActive(point)) {
    uint8_t* d = take();
    if (!d) return blank(c, s, out);
    FilterPicture next = picture32(d, W, H);
    FilterPoint(cur, point, d, next.pitch, scratch);
    cur = next;
  }
  if (s.median) {
    uint8_t* d = take();
    if (!d) return blank(c, s, out);
    FilterPicture next = picture32(d, W, H);
    FilterMedian(cur, d, next.pitch, scratch);
    cur = next;
  }
  if (s.dither == 1 || (s.dither == 0 && cur.bits > 8 && s.input_frames >= 10)) {
    uint8_t* d = take();
    if (!d) return blank(c, s, out);
    FilterPicture next = picture32(d, W, H);
    next.bits = 24;
    next.pitch = 3 * static_cast<ptrdiff_t>(W);
    FilterDither(cur, d, next.pitch, scratch);
    cur = next;
  }
  *out = cur;
  return FILTER_CHAIN_OK;
}
