// The transform sound encoder: analysis spectrum, psychoacoustic model (threshold of hearing, band
// energies, tonality from a two-block prediction, spreading), per-band quantiser search, and the block
// bit stream the runtime's transform decoder reads.
#include "util/transform_encoder.h"

#include <cmath>
#include <cstring>
#include <new>

#include "runtime/transform_fft.h"
#include "util/transform_noise.h"
#include "util/utilmalloc.h"

namespace {

using Cplx = TransformCplx;

constexpr size_t kAlign = 32;
size_t align_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Spreading of masking energy from a sending band to a receiving band d = receiving - sending bands
// away, for d = -3..7 (0 outside).
constexpr int kSpreadLow = -3;
constexpr int kSpreadHigh = 7;
constexpr double kSpread[kSpreadHigh - kSpreadLow + 1] = {3.8e-6,    0.0010497, 0.13477, 1.0,    0.07875, 0.0146941,
                                                          0.0052495, 0.0005273, 5.07e-5, 4.8e-6, 4e-7};
double spread(int d) { return d < kSpreadLow || d > kSpreadHigh ? 0.0 : kSpread[d - kSpreadLow]; }

// Bin energies at or below this count as this, with phase 0.
constexpr float kEnergyFloor = 0.0005f;
// A bin's tonality weight when it is unpredictable (u = 0.5): -0.43 ln 0.5 - 0.29.
const double kUnpredictable = -0.43 * std::log(0.5) - 0.29;
// Groups of 8 coefficients in a pass of at most 4096.
constexpr uint32_t kMaxGroups = 512;

// Appends fields least significant bit first into 32-bit little-endian words.
struct BitSink {
  uint8_t* out;
  uint32_t capacity;  // bytes
  uint32_t bytes;     // whole words written
  uint64_t acc;
  uint32_t fill;
  bool overflow;

  void word(uint32_t w) {
    if (bytes + 4 > capacity) {
      overflow = true;
      return;
    }
    out[bytes] = uint8_t(w);
    out[bytes + 1] = uint8_t(w >> 8);
    out[bytes + 2] = uint8_t(w >> 16);
    out[bytes + 3] = uint8_t(w >> 24);
    bytes += 4;
  }
  // n is 0..32; bits of v above n must be 0.
  void put(uint32_t v, uint32_t n) {
    acc |= uint64_t(v) << fill;
    fill += n;
    if (fill >= 32) {
      word(uint32_t(acc));
      acc >>= 32;
      fill -= 32;
    }
  }
  // Completes the last word with zero bits.
  void finish() {
    if (fill) word(uint32_t(acc));
    acc = 0;
    fill = 0;
  }
};

uint32_t bit_length(uint32_t v) {
  uint32_t n = 0;
  while (v) ++n, v >>= 1;
  return n;
}

}  // namespace

// The record at the start of the utilmalloc block; every array follows it, 32-byte aligned.
struct TransformEncoder {
  TransformInfo info;
  uint32_t half;             // M = N / 2 analysis bins
  uint32_t first_block;      // the next block is the first: the whole input is new
  uint64_t received;         // PCM bytes received in all
  uint64_t reported;         // PCM bytes reported as coded in all
  float scale;               // 1 / sqrt(N)
  double base_offset;        // dB added to every band's required signal-to-noise ratio
  double ath_min[TRANSFORM_MAX_BANDS];  // smallest threshold of hearing (dB) over each band
  double norm[TRANSFORM_MAX_BANDS];     // spreading normalisation of each receiving band
  float quant[TRANSFORM_QUANTISERS];    // the decoder's steps
  float recip[TRANSFORM_QUANTISERS];    // 1 / step in single precision
  TransformNoiseFn noise;               // the quantisation-noise kernel
  int16_t* input;            // block_samples samples: the overlap carried over, then the new ones
  uint8_t* output;           // the coded block
  uint32_t output_capacity;  // bytes: one and a half blocks
  TransformFft fft;
  Cplx* work;                // M complex values for the FFT
  float* x;                  // N samples of the pass
  float* spec;               // N values of the analysis spectrum, packed
  float* coef;               // N coefficients of the coding transform
  float* ath;                // N thresholds of hearing per coefficient index (dB)
  float* ath_power;          // N: 10^(ath / 10)
  float* energy;             // M bin energies of the pass
  float* phase;              // M bin phases of the pass
  float* history;            // per pass 4 x M: magnitude and phase one block ago, then two blocks ago
  int32_t* q;                // N quantised coefficients
};

namespace {

// Packed real Fourier transform of x[0..N), R[k] = sum x[j] cos(2 pi j k / N) and I[k] = sum x[j]
// sin(2 pi j k / N), times scale: out[0] = R[0], out[1] = R[N/2], out[2k] = R[k], out[2k+1] = I[k]. out
// may be x.
void real_forward(const TransformEncoder* e, const float* x, float* out, float scale) {
  const uint32_t m = e->half;
  Cplx* z = e->work;
  const uint32_t* rev = e->fft.bitrev;
  for (uint32_t j = 0; j < m; ++j) z[rev[j]] = {x[2 * j], x[2 * j + 1]};
  transform_fft(&e->fft, z);
  // X[k] = E[k] + e^(2 pi i k / N) O[k] with E, O the transforms of the even and odd samples:
  // 2E[k] = Z[k] + conj Z[M - k], 2O[k] = (Z[k] - conj Z[M - k]) / i.
  out[0] = (z[0].re + z[0].im) * scale;
  out[1] = (z[0].re - z[0].im) * scale;
  const float hs = 0.5f * scale;
  const Cplx* post = e->fft.post;
  for (uint32_t k = 1; k < m; ++k) {
    const Cplx a = z[k], b = z[m - k];
    const float er = a.re + b.re, ei = a.im - b.im;
    const float orr = a.im + b.im, oi = b.re - a.re;
    const Cplx w = post[k];
    out[2 * k] = (er + orr * w.re - oi * w.im) * hs;
    out[2 * k + 1] = (ei + orr * w.im + oi * w.re) * hs;
  }
}

// Cosine transform C[k] = sum x[j] cos(pi (j + 1/2) k / N) of x[0..N), C[0] halved, times scale, into
// out (not x). Runs as the real transform of the samples reordered even-ascending, odd-descending.
void cosine_forward(const TransformEncoder* e, const float* x, float* out, float* temp, float scale) {
  const uint32_t n = e->info.transform_length;
  const uint32_t m = e->half;
  for (uint32_t i = 0; i < m; ++i) {
    temp[i] = x[2 * i];
    temp[n - 1 - i] = x[2 * i + 1];
  }
  real_forward(e, temp, temp, scale);
  // C[k] = Re(e^(i pi k / 2N) X[k]) and C[N - k] = Im(e^(i pi k / 2N) X[k]) for the transform X = R + iI.
  const Cplx* pre = e->fft.pre;
  out[0] = 0.5f * temp[0];
  out[m] = pre[m].re * temp[1];
  for (uint32_t k = 1; k < m; ++k) {
    const float r = temp[2 * k], im = temp[2 * k + 1];
    out[k] = pre[k].re * r - pre[k].im * im;
    out[n - k] = pre[k].im * r + pre[k].re * im;
  }
}

// The psychoacoustic model of one pass on the analysis spectrum spec (whose first two values it sets
// to 1 and 0): the noise energy A[k] each band may carry, and each band's energy less 0.01 (the noise
// at which a step would wipe the band out).
void allowed_noise(TransformEncoder* e, uint32_t pass, double level_db, double* allowed, double* wipe) {
  const TransformInfo& in = e->info;
  const uint32_t m = e->half;
  const uint32_t bands = in.band_count;
  float* spec = e->spec;
  spec[0] = 1.0f;
  spec[1] = 0.0f;
  for (uint32_t i = 1; i < m; ++i) {
    const float r = spec[2 * i], im = spec[2 * i + 1];
    const float en = r * r + im * im;
    if (en <= kEnergyFloor) {
      e->energy[i] = kEnergyFloor;
      e->phase[i] = 0.0f;
    } else {
      e->energy[i] = en;
      e->phase[i] = transform_atan2(-im, r);
    }
  }
  float* mag1 = e->history + size_t(pass) * 4 * m;
  float* ph1 = mag1 + m;
  float* mag2 = ph1 + m;
  float* ph2 = mag2 + m;
  double band_energy[TRANSFORM_MAX_BANDS], tonal_energy[TRANSFORM_MAX_BANDS];
  for (uint32_t k = 0; k < bands; ++k) {
    const uint32_t lo = in.band_start[k], hi = in.band_start[k + 1];
    double en = 0.0, weighted = 0.0, total = 0.0;
    float raw = 0.0f;
    for (uint32_t i = lo; i < hi; ++i) {
      raw += spec[2 * i] * spec[2 * i] + spec[2 * i + 1] * spec[2 * i + 1];
      const float cur = std::sqrt(e->energy[i]);
      const float ph = e->phase[i];
      const float mp = 2.0f * mag1[i] - mag2[i];
      const float pp = 2.0f * ph1[i] - ph2[i];
      const float amp = std::fabs(mp);
      float u = 0.5f;
      if (cur + amp >= 2.5f) {
        const float dp = pp - ph, dm = mp - cur;
        u = std::sqrt(dp * dp + dm * dm) / (cur + amp);
        if (u > 0.5f || u < 0.05f) u = 0.5f;
      }
      weighted += cur * (u == 0.5f ? kUnpredictable : -0.43 * std::log(double(u)) - 0.29);
      total += cur;
      en += e->energy[i];
      mag2[i] = mag1[i];
      ph2[i] = ph1[i];
      mag1[i] = cur;
      ph1[i] = ph;
    }
    const double tonality = total < 2.5 * (hi - lo) ? 0.0 : weighted / total;
    band_energy[k] = en;
    wipe[k] = double(raw) - 0.01;
    tonal_energy[k] = en * tonality;
  }
  const double masked_level = (level_db < 48.0 ? level_db : 48.0) / 4.0;
  for (uint32_t j = 0; j < bands; ++j) {
    double s = 0.0, st = 0.0;
    for (uint32_t i = 0; i < bands; ++i) {
      const double t = spread(int(j) - int(i));
      s += band_energy[i] * t;
      st += tonal_energy[i] * t;
    }
    double tau = 0.0;
    if (s > kEnergyFloor) {
      tau = st / s;
      if (tau < 0.0) tau = 0.0;
      if (tau > 1.0) tau = 1.0;
    }
    const double snr = e->base_offset * (j < 8 ? 2.0 : 1.0) + tau * (j + 14.5) + (1.0 - tau) * 5.5 - masked_level;
    const double g = 10.0 * std::log10(s);
    allowed[j] = g < snr ? 0.0 : std::pow(10.0, (g - snr) / 10.0) * e->norm[j];
  }
}

// The band's quantiser code: the coarsest step (binary search over the 96) whose noise stays within
// the allowed noise without wiping out the band; 0 when none qualifies.
uint32_t search_code(const TransformEncoder* e, const float* v, uint32_t count, double allowed, double wipe) {
  uint32_t code = 0, low = 0, high = TRANSFORM_QUANTISERS, index = TRANSFORM_QUANTISERS / 2;
  double best = 0.0;
  for (;;) {
    const double noise = e->noise(v, count, e->quant[index], e->recip[index]);
    if (noise <= allowed) {
      if (noise >= best) {
        code = index;
        best = noise;
      }
      if (noise >= wipe) high = index;
      else low = index;
    } else {
      high = index;
    }
    const uint32_t next = (low + high) / 2;
    if (next == index) break;
    index = next;
  }
  return code;
}

// Writes the quantised coefficients q[2..N) in width-coded runs of groups of 8.
void write_runs(BitSink* bits, const int32_t* q, uint32_t n) {
  const uint32_t groups = (n - 2 + 7) / 8;
  uint8_t width[kMaxGroups];
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t begin = 2 + 8 * g, end = begin + 8 < n ? begin + 8 : n;
    uint32_t mx = 0;
    for (uint32_t j = begin; j < end; ++j) {
      const uint32_t a = uint32_t(q[j] < 0 ? -q[j] : q[j]);
      if (a > mx) mx = a;
    }
    width[g] = uint8_t(bit_length(mx));
  }
  uint32_t g = 0;
  while (g < groups) {
    const uint32_t w = width[g];
    const uint32_t left = groups - g;
    // The longest run-table entry whose groups (capped at those left) all have this width.
    int best = -1;
    uint32_t run = 1, checked = 1;
    for (int t = 0; t < 16; ++t) {
      const uint32_t len = TRANSFORM_RUN_GROUPS[t] < left ? TRANSFORM_RUN_GROUPS[t] : left;
      if (len <= run) break;
      while (checked < len && width[g + checked] == w) ++checked;
      if (checked < len) break;
      best = t;
      run = len;
    }
    if (best < 0) {
      bits->put(0, 1);
    } else {
      bits->put(1, 1);
      bits->put(uint32_t(best), 4);
    }
    bits->put(w, 4);
    if (w > 0) {
      const uint32_t begin = 2 + 8 * g;
      const uint32_t end = begin + 8 * run < n ? begin + 8 * run : n;
      for (uint32_t j = begin; j < end; ++j) {
        const int32_t v = q[j];
        if (v == 0) {
          bits->put(0, w);
        } else {
          // Magnitude, then the sign bit (1 = negative).
          bits->put(uint32_t(v < 0 ? -v : v) | uint32_t(v < 0) << w, w + 1);
        }
      }
    }
    g += run;
  }
}

// Encodes one pass (channel `pass` of the cosine form, or all samples of the Fourier form).
void encode_pass(TransformEncoder* e, uint32_t pass, double level_db, BitSink* bits) {
  const TransformInfo& in = e->info;
  const uint32_t n = in.transform_length;
  const uint32_t stride = in.passes;
  float* x = e->x;
  for (uint32_t i = 0; i < n; ++i) x[i] = float(e->input[size_t(i) * stride + pass]);

  // Analysis spectrum of the windowed samples: the first and last N/32 fade with 3c^2 - 2c^3.
  float* spec = e->spec;
  const uint32_t edge = n / 32;
  for (uint32_t i = 0; i < n; ++i) spec[i] = x[i];
  for (uint32_t i = 0; i < edge; ++i) {
    const float c = float(i) / float(edge), w = c * c * (3.0f - 2.0f * c);
    const float c2 = float(edge - i) / float(edge), w2 = c2 * c2 * (3.0f - 2.0f * c2);
    spec[i] *= w;
    spec[n - edge + i] *= w2;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (std::fabs(spec[i]) < 0.001f) spec[i] = 0.0f;
  real_forward(e, spec, spec, e->scale);

  double allowed[TRANSFORM_MAX_BANDS], wipe[TRANSFORM_MAX_BANDS];
  allowed_noise(e, pass, level_db, allowed, wipe);

  uint32_t codes[TRANSFORM_MAX_BANDS];
  for (uint32_t k = 0; k < in.band_count; ++k) {
    const uint32_t lo = 2 * in.band_start[k], hi = 2 * in.band_start[k + 1];
    uint32_t code = search_code(e, spec + lo, hi - lo, allowed[k], wipe[k]);
    // Raise the step where the threshold of hearing (lifted by the level) hides its noise anyway.
    const double hear = level_db / 2.0 + e->ath_min[k];
    if (code < 255 && hear > 0.664 * code) {
      const double raised = std::nearbyint((hear + 0.3319) * 1.5060241);
      code = raised >= 255.0 ? 255 : uint32_t(raised);
    }
    codes[k] = code;
  }

  // The coding transform of the unwindowed samples: the coefficients the decoder rebuilds from.
  float* c = e->coef;
  if (in.cosine) cosine_forward(e, x, c, spec, e->scale);
  else real_forward(e, x, c, e->scale);

  bits->put(transform_float29(c[0]), 29);
  bits->put(transform_float29(c[1]), 29);
  for (uint32_t k = 0; k < in.band_count; ++k) bits->put(codes[k], 8);

  const float level_power = float(std::pow(10.0, level_db / 10.0));
  int32_t* q = e->q;
  for (uint32_t k = 0; k < in.band_count; ++k) {
    const uint32_t code = codes[k] < TRANSFORM_QUANTISERS ? codes[k] : TRANSFORM_QUANTISERS - 1;
    const float rq = e->recip[code];
    const float lift = k >= 8 ? level_power : 1.0f;
    for (uint32_t j = 2 * in.band_start[k]; j < 2 * in.band_start[k + 1]; ++j) {
      const float v = c[j];
      q[j] = e->ath_power[j] * lift > v * v ? 0 : transform_round_quantised(v, rq);
    }
  }
  write_runs(bits, q, n);
}

}  // namespace

float transform_atan2(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
  if (!(big > 0.0f)) return 0.0f;
  // atan on [0, 1] by a minimax polynomial (error below 1e-5 radians), then the octant.
  const float t = small / big, s = t * t;
  float r = t * (0.99997726f + s * (-0.33262347f + s * (0.19354346f + s * (-0.11643287f + s * (0.05265332f + s * -0.01172120f)))));
  const float half_pi = 1.57079632679f, pi = 3.14159265359f;
  if (ay > ax) r = half_pi - r;
  if (x < 0.0f) r = pi - r;
  return y < 0.0f ? -r : r;
}

int32_t transform_round_quantised(float value, float reciprocal) {
  const int32_t r = int32_t(transform_rounded_magnitude(value * reciprocal));
  return value < 0.0f ? -r : r;
}

uint32_t transform_float29(double value) {
  const double mag = std::fabs(value);
  double whole = std::nearbyint(mag);
  if (whole > 1073741823.0) whole = 1073741823.0;
  uint32_t e = bit_length(uint32_t(whole));
  double mant = std::nearbyint(std::ldexp(mag, 23 - int(e)));
  if (mant > 8388607.0) mant = 8388607.0;
  return e | uint32_t(mant) << 5 | uint32_t(value < 0.0) << 28;
}

TransformEncoder* transform_encoder_create(uint32_t rate, uint32_t channels, uint32_t cosine) {
  TransformInfo in;
  if (!transform_params(rate, channels, cosine, &in)) return nullptr;
  const uint32_t n = in.transform_length;
  const uint32_t m = n / 2;
  const uint32_t block_bytes = 2 * in.block_samples;
  const uint32_t out_bytes = (block_bytes + block_bytes / 2 + 3) & ~3u;
  size_t off = align_up(sizeof(TransformEncoder));
  const size_t off_input = off;
  off += align_up(block_bytes);
  const size_t off_output = off;
  off += align_up(out_bytes);
  const size_t off_fft = off;
  off += transform_fft_bytes(n, in.cosine != 0);
  const size_t off_work = off;
  off += align_up(sizeof(Cplx) * m);
  const size_t off_floats = off;  // x, spec, coef, ath, ath_power
  off += 5 * align_up(sizeof(float) * n);
  const size_t off_bins = off;  // energy, phase
  off += 2 * align_up(sizeof(float) * m);
  const size_t off_history = off;
  off += align_up(sizeof(float) * 4 * m * in.passes);
  const size_t off_q = off;
  off += align_up(sizeof(int32_t) * n);
  if (off > 0xFFFFFF00u) return nullptr;

  uint8_t* block = static_cast<uint8_t*>(utilmalloc(uint32_t(off)));
  if (!block) return nullptr;
  std::memset(block, 0, off);
  TransformEncoder* e = new (block) TransformEncoder;
  e->info = in;
  e->half = m;
  e->first_block = 1;
  e->scale = float(1.0 / std::sqrt(double(n)));
  e->base_offset = in.cosine ? 12.0 : 12.0 * channels;
  e->noise = transform_noise_kernel();
  for (uint32_t i = 0; i < TRANSFORM_QUANTISERS; ++i) {
    e->quant[i] = transform_quantiser(i);
    e->recip[i] = float(1.0 / double(e->quant[i]));
  }
  e->input = reinterpret_cast<int16_t*>(block + off_input);
  e->output = block + off_output;
  e->output_capacity = out_bytes;
  transform_fft_init(&e->fft, n, in.cosine != 0, block + off_fft);
  e->work = reinterpret_cast<Cplx*>(block + off_work);
  float* floats[5];
  for (int i = 0; i < 5; ++i) floats[i] = reinterpret_cast<float*>(block + off_floats + i * align_up(sizeof(float) * n));
  e->x = floats[0];
  e->spec = floats[1];
  e->coef = floats[2];
  e->ath = floats[3];
  e->ath_power = floats[4];
  e->energy = reinterpret_cast<float*>(block + off_bins);
  e->phase = reinterpret_cast<float*>(block + off_bins + align_up(sizeof(float) * m));
  e->history = reinterpret_cast<float*>(block + off_history);
  e->q = reinterpret_cast<int32_t*>(block + off_q);

  // Threshold of hearing of each coefficient index at the frequency it carries in a channel, in kHz.
  // In the interleaved stereo transform, index frequencies below the channel rate's Nyquist frequency
  // carry the channels' sum there, those above it their difference at the mirrored frequency
  // (rate - f), so both are judged at the frequency heard.
  for (uint32_t j = 0; j < n; ++j) {
    uint64_t hz = uint64_t(j) * in.nyquist / n;
    if (!in.cosine && channels == 2 && 2 * hz > rate) hz = rate - hz;
    const double f = double(hz) * 0.001;
    if (f <= 0.0) {
      e->ath[j] = HUGE_VALF;
      e->ath_power[j] = HUGE_VALF;
      continue;
    }
    const double ath = 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) + 0.001 * std::pow(f, 4.0);
    e->ath[j] = float(ath);
    e->ath_power[j] = float(std::pow(10.0, ath / 10.0));
  }
  for (uint32_t k = 0; k < in.band_count; ++k) {
    double lowest = 1000.0;
    for (uint32_t j = 2 * in.band_start[k]; j < 2 * in.band_start[k + 1]; ++j)
      if (e->ath[j] < lowest) lowest = e->ath[j];
    e->ath_min[k] = lowest;
    double sum = 0.0;
    for (uint32_t i = 0; i < in.band_count; ++i) sum += spread(int(k) - int(i));
    e->norm[k] = 1.0 / sum;
  }
  return e;
}

const TransformInfo* transform_encoder_info(const TransformEncoder* encoder) {
  return encoder ? &encoder->info : nullptr;
}

uint8_t* transform_encoder_input(TransformEncoder* e, uint32_t* capacity) {
  if (!e) {
    if (capacity) *capacity = 0;
    return nullptr;
  }
  const uint32_t skip = e->first_block ? 0 : e->info.held_samples;
  if (capacity) *capacity = 2 * (e->info.block_samples - skip);
  return reinterpret_cast<uint8_t*>(e->input + skip);
}

bool transform_encode(TransformEncoder* e, uint32_t level, uint32_t bytes_received, TransformEncoded* out) {
  if (!out) return false;
  *out = TransformEncoded{nullptr, 0, 0};
  if (!e) return false;
  const TransformInfo& in = e->info;
  uint32_t capacity = 0;
  transform_encoder_input(e, &capacity);
  if (bytes_received > capacity) return false;

  // Fill the rest of the block by repeating each channel's last sample (zero before any).
  const uint32_t start = e->first_block ? 0 : in.held_samples;
  const uint32_t valid = start + bytes_received / 2 / in.channels * in.channels;
  for (uint32_t i = valid; i < in.block_samples; ++i) e->input[i] = i >= in.channels ? e->input[i - in.channels] : 0;
  e->first_block = 0;
  e->received += bytes_received / 2 / in.channels * in.channels * 2;

  if (level > 99) level = 99;
  const double level_db = level <= 4 ? 9.0 * level : 36.0 + (level - 4) * 60.0 / 95.0;

  BitSink bits{e->output, e->output_capacity, 0, 0, 0, false};
  if (in.cosine) bits.put(0, 2);
  for (uint32_t p = 0; p < in.passes; ++p) encode_pass(e, p, level_db, &bits);
  bits.finish();
  if (bits.overflow) return false;

  // The overlap: the end of this block starts the next.
  std::memmove(e->input, e->input + (in.block_samples - in.held_samples), sizeof(int16_t) * in.held_samples);

  const uint64_t left = e->received - e->reported;
  const uint32_t block_pcm = in.block_bytes;
  const uint32_t pcm = left < block_pcm ? uint32_t(left) : block_pcm;
  e->reported += pcm;
  out->data = e->output;
  out->bytes = bits.bytes;
  out->pcm_bytes = pcm;
  return true;
}

uint32_t transform_encoder_pending(const TransformEncoder* e) {
  return e ? uint32_t(e->received - e->reported) : 0;
}

void transform_encoder_destroy(TransformEncoder* e) {
  if (!e) return;
  e->~TransformEncoder();
  utilfree(e);
}
