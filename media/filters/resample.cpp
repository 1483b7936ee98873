// The separable resampler: kernels, contribution tables and the fast apply (rows filtered horizontally
// once each into a small ring of float rows, then combined vertically).
#include "media/filters/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/util_block.h"

namespace {

// One axis: the tables of FilterTaps, plus the weights as floats for the fast path.
struct Axis {
  int32_t size = 0, room = 0;
  UtilBlock<int32_t> count, index;
  UtilBlock<double> weight;
  UtilBlock<float> fweight;
};

// Source index j mirrored into 0..n-1 about the edge samples, which are not repeated.
int32_t mirror(int64_t j, int32_t n) {
  if (j < 0) return static_cast<int32_t>((-j) % n);
  if (j >= n) return static_cast<int32_t>(n - 1 - ((j - n + 1) % n));
  return static_cast<int32_t>(j);
}

// Builds the contributions of n source samples to d destination samples. The tap room is the largest
// count actually met, so rounding in the window ends can never overrun it.
bool build_axis(Axis* a, int32_t kind, int32_t n, int32_t d) {
  const double r = FilterSupport(kind);
  // Corner-aligned: destination 0 sits on source 0 and destination d-1 on source n-1.
  const bool single = n == 1 || d == 1;
  const double s = single ? static_cast<double>(d) / n : static_cast<double>(d - 1) / (n - 1);
  const double reach = s < 1 ? r / s : r;
  auto centre = [&](int32_t i) {
    return single ? static_cast<double>(i) * n / d : static_cast<double>(i) * (n - 1) / (d - 1);
  };
  int64_t room = 1;
  for (int32_t i = 0; i < d; ++i) {
    const double t = centre(i);
    room = std::max<int64_t>(room, static_cast<int64_t>(std::floor(t + reach)) -
                                       static_cast<int64_t>(std::ceil(t - reach)) + 1);
  }
  if (room > INT32_MAX) return false;
  const uint64_t cells = UtilSizeProduct(static_cast<uint64_t>(room), static_cast<uint64_t>(d));
  if (!a->count.reset(d) || !a->index.reset(cells) || !a->weight.reset(cells) || !a->fweight.reset(cells))
    return false;
  a->size = d;
  a->room = static_cast<int32_t>(room);
  for (int32_t i = 0; i < d; ++i) {
    const double t = centre(i);
    const int64_t lo = static_cast<int64_t>(std::ceil(t - reach));
    const int64_t hi = static_cast<int64_t>(std::floor(t + reach));
    int32_t* idx = a->index.get() + static_cast<uint64_t>(i) * a->room;
    double* w = a->weight.get() + static_cast<uint64_t>(i) * a->room;
    double sum = 0;
    int32_t k = 0;
    for (int64_t j = lo; j <= hi; ++j, ++k) {
      idx[k] = mirror(j, n);
      w[k] = s < 1 ? s * FilterKernel(kind, (t - j) * s) : FilterKernel(kind, t - j);
      sum += w[k];
    }
    a->count[i] = k;
    if (sum == 0) {  // cannot happen with these kernels; keeps a degenerate window from dividing by 0
      for (int32_t m = 0; m < k; ++m) w[m] = 0;
      idx[0] = mirror(static_cast<int64_t>(std::floor(t + 0.5)), n);
      w[0] = 1;
      sum = 1;
    }
    float* fw = a->fweight.get() + static_cast<uint64_t>(i) * a->room;
    for (int32_t m = 0; m < k; ++m) {
      w[m] /= sum;
      fw[m] = static_cast<float>(w[m]);
    }
  }
  return true;
}

}  // namespace

struct FilterResampler {
  int32_t kind = 0, sw = 0, sh = 0, dw = 0, dh = 0;
  Axis h, v;
  // Horizontally filtered source rows: ring_rows slots of dw × 4 floats; tag[k] is the source row in
  // slot k (-1 for none).
  int32_t ring_rows = 0;
  UtilBlock<float> ring;
  UtilBlock<int32_t> tag;
  UtilBlock<float> unpacked;  // one source row, 4 floats a pixel (blue, green, red, alpha)
  float levels[256][4];       // 8-bit sources: the palette as floats, made at each apply
  UtilBlock<float> acc;       // one destination row being summed
};

double FilterSupport(int32_t kind) {
  switch (kind) {
    case FILTER_TRIANGLE: return 1.0;
    case FILTER_BOX: return 0.5;
    default: return 2.0;
  }
}

double FilterKernel(int32_t kind, double x) {
  switch (kind) {
    case FILTER_TRIANGLE: {
      double a = std::fabs(x);
      return a < 1 ? 1 - a : 0;
    }
    case FILTER_BOX: return (x > -0.5 && x <= 0.5) ? 1 : 0;
    default: {
      double a = std::fabs(x);
      if (a < 1) return (7.0 / 6.0) * a * a * a - 2 * a * a + 8.0 / 9.0;
      if (a < 2) return -(7.0 / 18.0) * a * a * a + 2 * a * a - (10.0 / 3.0) * a + 16.0 / 9.0;
      return 0;
    }
  }
}

FilterResampler* FilterResamplerCreate(int32_t kind, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return nullptr;
  FilterResampler* r = UtilNew<FilterResampler>();
  if (!r) return nullptr;
  r->kind = kind;
  r->sw = sw;
  r->sh = sh;
  r->dw = dw;
  r->dh = dh;
  // The ring holds a whole vertical window where that costs at most 16 MB; a smaller ring only means
  // that some rows are filtered more than once.
  const uint64_t row_bytes = UtilSizeProduct(static_cast<uint64_t>(dw), 16);
  bool ok = build_axis(&r->h, kind, sw, dw) && build_axis(&r->v, kind, sh, dh);
  if (ok) {
    r->ring_rows = static_cast<int32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(r->v.room), std::max<uint64_t>(1, (16u << 20) / row_bytes)));
    ok = r->ring.reset(UtilSizeProduct(r->ring_rows, dw, 4)) && r->tag.reset(r->ring_rows) &&
         r->unpacked.reset(UtilSizeProduct(sw, 4)) && r->acc.reset(UtilSizeProduct(dw, 4));
  }
  if (!ok) {
    UtilDelete(r);
    return nullptr;
  }
  return r;
}

void FilterResamplerDestroy(FilterResampler* r) { UtilDelete(r); }

void FilterResamplerSizes(const FilterResampler* r, int32_t* sw, int32_t* sh, int32_t* dw, int32_t* dh) {
  *sw = r->sw;
  *sh = r->sh;
  *dw = r->dw;
  *dh = r->dh;
}

FilterTaps FilterResamplerTaps(const FilterResampler* r, int axis) {
  const Axis& a = axis == 0 ? r->h : r->v;
  FilterTaps t;
  t.size = a.size;
  t.room = a.room;
  t.count = a.count.get();
  t.index = a.index.get();
  t.weight = a.weight.get();
  return t;
}

namespace {

// The four channels of a pixel as one vector, so each tap is one multiply-add.
typedef float Pixel __attribute__((vector_size(16)));

// Row unpackers: a row of a source depth to 4 floats a pixel (blue, green, red, alpha), chosen once
// per frame.
typedef void (*Unpack)(const FilterResampler* r, const uint8_t* row, int32_t n, float* out);

void unpack8(const FilterResampler* r, const uint8_t* row, int32_t n, float* out) {
  for (int32_t i = 0; i < n; ++i, out += 4) std::memcpy(out, r->levels[row[i]], 16);
}

void unpack16(const FilterResampler*, const uint8_t* row, int32_t n, float* out) {
  for (int32_t i = 0; i < n; ++i, out += 4) {
    const uint32_t v = static_cast<uint32_t>(row[2 * i] | (row[2 * i + 1] << 8));
    out[0] = static_cast<float>(FilterWiden5(v & 31));
    out[1] = static_cast<float>(FilterWiden5((v >> 5) & 31));
    out[2] = static_cast<float>(FilterWiden5((v >> 10) & 31));
    out[3] = 0;
  }
}

void unpack24(const FilterResampler*, const uint8_t* row, int32_t n, float* out) {
  for (int32_t i = 0; i < n; ++i, out += 4, row += 3) {
    out[0] = row[0];
    out[1] = row[1];
    out[2] = row[2];
    out[3] = 0;
  }
}

void unpack32(const FilterResampler*, const uint8_t* row, int32_t n, float* out) {
  for (int32_t i = 0; i < 4 * n; ++i) out[i] = row[i];
}

Unpack pick_unpack(int32_t bits) {
  switch (bits) {
    case 8: return unpack8;
    case 16: return unpack16;
    case 24: return unpack24;
    case 32: return unpack32;
    default: return nullptr;
  }
}

// Filters source row y horizontally into out (dw × 4 floats).
void filter_row(FilterResampler* r, Unpack unpack, const FilterPicture& src, int32_t y, float* out) {
  float* in = r->unpacked.get();
  unpack(r, FilterRow(src, y), r->sw, in);
  const int32_t room = r->h.room;
  const Pixel* px = reinterpret_cast<const Pixel*>(in);
  Pixel* o = reinterpret_cast<Pixel*>(out);
  for (int32_t x = 0; x < r->dw; ++x) {
    const int32_t* idx = r->h.index.get() + static_cast<ptrdiff_t>(x) * room;
    const float* w = r->h.fweight.get() + static_cast<ptrdiff_t>(x) * room;
    Pixel a = {0, 0, 0, 0};
    for (int32_t k = 0, n = r->h.count[x]; k < n; ++k) a += w[k] * px[idx[k]];
    o[x] = a;
  }
}

// A summed channel to a byte: 0 at or below 0, 255 from 254.5 on, else the nearest integer. Written
// without branches so that the row loop vectorises.
inline uint8_t to_byte(float v) {
  v = v < 0.0f ? 0.0f : v;
  v = v > 255.0f ? 255.0f : v;
  return static_cast<uint8_t>(static_cast<int32_t>(v + 0.5f));
}

// acc = w × row, or acc += w × row, over n floats.
void weigh_row(float* __restrict acc, const float* __restrict row, float w, ptrdiff_t n, bool first) {
  if (first) {
    for (ptrdiff_t i = 0; i < n; ++i) acc[i] = w * row[i];
  } else {
    for (ptrdiff_t i = 0; i < n; ++i) acc[i] += w * row[i];
  }
}

void store_row(const float* __restrict acc, ptrdiff_t n, uint8_t* __restrict out) {
  for (ptrdiff_t i = 0; i < n; ++i) out[i] = to_byte(acc[i]);
}

}  // namespace

bool FilterResamplerApply(FilterResampler* r, const FilterPicture& src, uint8_t* dest, ptrdiff_t pitch) {
  Unpack unpack = pick_unpack(src.bits);
  if (!unpack || src.width != r->sw || src.height != r->sh) return false;
  if (src.bits == 8) {
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = src.palette + 3 * i;
      r->levels[i][0] = e[2];
      r->levels[i][1] = e[1];
      r->levels[i][2] = e[0];
      r->levels[i][3] = 0;
    }
  }
  const ptrdiff_t row_floats = 4 * static_cast<ptrdiff_t>(r->dw);
  for (int32_t k = 0; k < r->ring_rows; ++k) r->tag[k] = -1;
  float* acc = r->acc.get();
  for (int32_t y = 0; y < r->dh; ++y) {
    const int32_t* idx = r->v.index.get() + static_cast<ptrdiff_t>(y) * r->v.room;
    const float* w = r->v.fweight.get() + static_cast<ptrdiff_t>(y) * r->v.room;
    for (int32_t k = 0, n = r->v.count[y]; k < n; ++k) {
      const int32_t sy = idx[k];
      const int32_t slot = sy % r->ring_rows;
      float* h = r->ring.get() + slot * row_floats;
      if (r->tag[slot] != sy) {
        filter_row(r, unpack, src, sy, h);
        r->tag[slot] = sy;
      }
      weigh_row(acc, h, w[k], row_floats, k == 0);
    }
    store_row(acc, row_floats, dest + static_cast<ptrdiff_t>(y) * pitch);
  }
  return true;
}

bool FilterResamplerApplyReference(const FilterResampler* r, const FilterPicture& src, uint8_t* dest,
                                   ptrdiff_t pitch) {
  if (!FilterPickRowReader(src.bits) || src.width != r->sw || src.height != r->sh) return false;
  UtilBlock<double> column(UtilSizeProduct(r->sh, 4));
  if (!column) return false;
  for (int32_t x = 0; x < r->dw; ++x) {
    const int32_t* hidx = r->h.index.get() + static_cast<ptrdiff_t>(x) * r->h.room;
    const double* hw = r->h.weight.get() + static_cast<ptrdiff_t>(x) * r->h.room;
    for (int32_t sy = 0; sy < r->sh; ++sy) {
      double c[4] = {0, 0, 0, 0};
      for (int32_t k = 0; k < r->h.count[x]; ++k) {
        const uint32_t p = FilterReadPixel(src, sy, hidx[k]);
        for (int ch = 0; ch < 4; ++ch) c[ch] += hw[k] * ((p >> (8 * ch)) & 255);
      }
      for (int ch = 0; ch < 4; ++ch) column[4 * static_cast<uint64_t>(sy) + ch] = c[ch];
    }
    for (int32_t y = 0; y < r->dh; ++y) {
      const int32_t* vidx = r->v.index.get() + static_cast<ptrdiff_t>(y) * r->v.room;
      const double* vw = r->v.weight.get() + static_cast<ptrdiff_t>(y) * r->v.room;
      uint8_t* out = dest + static_cast<ptrdiff_t>(y) * pitch + 4 * static_cast<ptrdiff_t>(x);
      for (int ch = 0; ch < 4; ++ch) {
        double v = 0;
        for (int32_t k = 0; k < r->v.count[y]; ++k) v += vw[k] * column[4 * static_cast<uint64_t>(vidx[k]) + ch];
        out[ch] = v <= 0 ? 0 : v >= 254.5 ? 255 : static_cast<uint8_t>(std::floor(v + 0.5));
      }
    }
  }
  return true;
}
