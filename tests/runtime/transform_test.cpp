// Tests of the transform sound decoder: parameters, block bit stream, inverse transforms against a
// direct double-precision sum, rounding and saturation, cross-fade, and damaged blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "runtime/transform.h"
#include "transform_writer.h"

namespace {

using namespace transformtest;

constexpr double kPi = 3.14159265358979323846;

struct DecoderDeleter {
  void operator()(TransformDecoder* d) const { transform_destroy(nullptr, d); }
};
using DecoderPtr = std::unique_ptr<TransformDecoder, DecoderDeleter>;

DecoderPtr make(uint32_t rate, uint32_t channels, uint32_t cosine) {
  return DecoderPtr(transform_create(nullptr, rate, channels, cosine));
}

double quantiser(uint32_t code) { return double(float(std::pow(10.0, 0.0664 * std::min(code, 95u)))); }

// The coefficients a pass stands for, in double precision.
std::vector<double> coefficients(const TransformInfo& in, const Pass& p) {
  const uint32_t n = in.transform_length;
  std::vector<double> a(n, 0.0);
  a[0] = p.c0.value();
  a[1] = p.c1.value();
  uint32_t band = 0;
  for (uint32_t j = 2; j < n; ++j) {
    while (band + 1 < in.band_count && 2 * in.band_start[band + 1] <= j) ++band;
    a[j] = p.q[j] * quantiser(p.codes[band]);
  }
  return a;
}

int16_t round_sat(double v) {
  const double r = std::nearbyint(v);
  return int16_t(std::max(-32768.0, std::min(32767.0, r)));
}

// The reconstruction written out as a direct sum, scaled by 2 / sqrt(N), rounded and saturated.
std::vector<int16_t> reference_pass(const TransformInfo& in, const std::vector<double>& a) {
  const uint32_t n = in.transform_length;
  const double s = 2.0 / std::sqrt(double(n));
  std::vector<int16_t> y(n);
  if (in.cosine) {
    std::vector<double> cs(4 * n);
    for (uint32_t i = 0; i < 4 * n; ++i) cs[i] = std::cos(kPi * i / (2.0 * n));
    for (uint32_t k = 0; k < n; ++k) {
      double sum = 0;
      for (uint32_t j = 0; j < n; ++j) sum += a[j] * cs[(uint64_t(j) * (2 * k + 1)) % (4 * n)];
      y[k] = round_sat(sum * s);
    }
  } else {
    std::vector<double> cs(n), sn(n);
    for (uint32_t i = 0; i < n; ++i) cs[i] = std::cos(2 * kPi * i / n), sn[i] = std::sin(2 * kPi * i / n);
    for (uint32_t k = 0; k < n; ++k) {
      double sum = (a[0] + a[1] * ((k & 1) ? -1.0 : 1.0)) / 2;
      for (uint32_t j = 1; j < n / 2; ++j) {
        const uint32_t idx = uint32_t((uint64_t(j) * k) % n);
        sum += a[2 * j] * cs[idx] + a[2 * j + 1] * sn[idx];
      }
      y[k] = round_sat(sum * s);
    }
  }
  return y;
}

// The whole rebuilt block (before cross-fade and hold-back), channels interleaved.
std::vector<int16_t> reference_block(const TransformInfo& in, const std::vector<Pass>& passes) {
  std::vector<int16_t> out(in.block_samples);
  for (uint32_t p = 0; p < passes.size(); ++p) {
    const std::vector<int16_t> y = reference_pass(in, coefficients(in, passes[p]));
    for (uint32_t k = 0; k < y.size(); ++k) out[size_t(k) * in.passes + p] = y[k];
  }
  return out;
}

// Decodes bytes (copied to an exact-size heap buffer, so reads past it are caught by ASan).
bool decode(TransformDecoder* d, const std::vector<uint8_t>& bytes, TransformBlock* out,
            std::vector<int16_t>* pcm = nullptr) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  const bool ok = transform_decode(d, bytes.empty() ? nullptr : exact.get(), bytes.size(), out);
  if (pcm) {
    pcm->clear();
    if (ok) pcm->assign(out->pcm, out->pcm + out->bytes / 2);
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------------

struct ParamCase {
  uint32_t rate, channels, cosine;
  uint32_t frame_length, transform_length, nyquist, band_count, block_bytes, held;
};

TEST(TransformParams, FollowRateChannelsAndVariant) {
  const ParamCase cases[] = {
      {44100, 1, 1, 2048, 2048, 22050, 25, 3840, 128},
      {44100, 2, 1, 2048, 2048, 22050, 25, 7680, 256},
      {22050, 2, 0, 1024, 2048, 22050, 25, 3840, 128},
      {22050, 1, 1, 1024, 1024, 11025, 23, 1920, 64},
      {8000, 1, 1, 512, 512, 4000, 18, 960, 32},
      {8000, 2, 0, 512, 1024, 8000, 22, 1920, 64},
      {11025, 1, 0, 512, 512, 5513, 20, 960, 32},
      {48000, 2, 0, 2048, 4096, 48000, 25, 7680, 256},
      {1, 1, 1, 512, 512, 1, 1, 960, 32},
  };
  for (const ParamCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz x" << c.channels << " cosine " << c.cosine);
    DecoderPtr d = make(c.rate, c.channels, c.cosine);
    ASSERT_TRUE(d);
    const TransformInfo* in = transform_info(d.get());
    EXPECT_EQ(in->frame_length, c.frame_length);
    EXPECT_EQ(in->transform_length, c.transform_length);
    EXPECT_EQ(in->nyquist, c.nyquist);
    EXPECT_EQ(in->band_count, c.band_count);
    EXPECT_EQ(in->block_bytes, c.block_bytes);
    EXPECT_EQ(in->held_samples, c.held);
    EXPECT_EQ(in->band_start[in->band_count], c.transform_length / 2);
    EXPECT_EQ(in->band_start[0], 1u);
  }
}

TEST(TransformParams, BandStartsUseIntegerArithmetic) {
  // 8000 Hz mono: N/2 = 256, F = 4000; E[k] = band[k] x 256 / 4000.
  DecoderPtr d = make(8000, 1, 1);
  const TransformInfo* in = transform_info(d.get());
  const uint32_t expect[] = {1, 6, 12, 19, 25, 32, 40, 49, 58, 69, 81, 94, 110, 128, 148, 172, 201, 236, 256};
  ASSERT_EQ(in->band_count, 18u);
  for (uint32_t k = 0; k <= 18; ++k) EXPECT_EQ(in->band_start[k], expect[k]) << k;
}

TEST(TransformParams, RejectsUnsupportedTracks) {
  const uint32_t bad[][3] = {{0, 1, 1}, {44100, 0, 1}, {44100, 3, 0}, {0x1000000, 1, 1}};
  for (const auto& b : bad) EXPECT_FALSE(make(b[0], b[1], b[2])) << b[0] << " " << b[1];
}

// ---------------------------------------------------------------------------------------------------

TEST(TransformDecode, SilentBlockGivesZerosAndEndsAtItsLastWord) {
  for (uint32_t cosine : {0u, 1u}) {
    DecoderPtr d = make(44100, 2, cosine);
    const TransformInfo& in = *transform_info(d.get());
    std::vector<Pass> passes(in.passes, silent_pass(in));
    for (bool long_runs : {false, true}) {
      std::vector<uint8_t> bytes = write_block(in, passes, long_runs);
      const size_t block_size = bytes.size();
      bytes.resize(block_size + 64, 0xA5);  // the next block's data follows
      TransformBlock out;
      std::vector<int16_t> pcm;
      ASSERT_TRUE(decode(d.get(), bytes, &out, &pcm));
      EXPECT_EQ(out.bytes, in.block_bytes);
      EXPECT_EQ(out.consumed, block_size);
      EXPECT_EQ(pcm, std::vector<int16_t>(in.block_bytes / 2, 0));
    }
  }
}

TEST(TransformDecode, LongestRunIsCutAtTheEnd) {
  // 8000 Hz mono cosine: N = 512, one run of code 15 (64 groups = 512 coefficients) from index 2 is
  // cut at 512; it holds width 1 values.
  DecoderPtr d = make(8000, 1, 1);
  const TransformInfo& in = *transform_info(d.get());
  BitWriter bw;
  bw.put(0, 2);
  put_float(&bw, f29(0));
  put_float(&bw, f29(0));
  for (uint32_t k = 0; k < in.band_count; ++k) bw.put(0, 8);
  bw.put(1, 1);
  bw.put(15, 4);
  bw.put(1, 4);
  Pass p = silent_pass(in);
  for (uint32_t j = 2; j < 512; ++j) {
    const bool on = j % 37 == 0;
    bw.put(on ? 1 : 0, 1);
    if (on) bw.put(j & 1, 1), p.q[j] = (j & 1) ? -1 : 1;
  }
  bw.finish();
  TransformBlock out;
  std::vector<int16_t> pcm;
  ASSERT_TRUE(decode(d.get(), bw.bytes, &out, &pcm));
  EXPECT_EQ(out.consumed, bw.bytes.size());
  std::vector<int16_t> want = reference_block(in, {p});
  want.resize(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_NEAR(pcm[i], want[i], 1) << i;
}

struct ToneCase {
  uint32_t rate, channels, cosine, index;
};

TEST(TransformDecode, OneCoefficientGivesOneTone) {
  // A single coefficient of magnitude 1000 (quantiser 1): a cosine (or, for an odd DFT index, a sine)
  // of amplitude 1000 x 2 / sqrt(N), at index x rate / 2N Hz (cosine form) or index / 2 cycles per
  // block (DFT form; interleaved channels share it).
  const ToneCase cases[] = {{44100, 1, 1, 40}, {22050, 1, 1, 301}, {8000, 2, 1, 17},
                            {22050, 1, 0, 40}, {22050, 1, 0, 41}, {22050, 2, 0, 600}};
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz x" << c.channels << " cosine " << c.cosine
                                    << " index " << c.index);
    DecoderPtr d = make(c.rate, c.channels, c.cosine);
    const TransformInfo& in = *transform_info(d.get());
    const uint32_t n = in.transform_length;
    std::vector<Pass> passes(in.passes, silent_pass(in));
    passes[0].q[c.index] = 1000;
    TransformBlock out;
    std::vector<int16_t> pcm;
    ASSERT_TRUE(decode(d.get(), write_block(in, passes, true), &out, &pcm));
    const double amp = 1000.0 * 2.0 / std::sqrt(double(n));
    int peak = 0;
    for (uint32_t k = 0; k < pcm.size() / in.passes; ++k) {
      double want;
      if (c.cosine) {
        want = amp * std::cos(kPi * c.index * (k + 0.5) / n);
      } else {
        const uint32_t bin = c.index / 2;
        const double ph = 2 * kPi * bin * k / n;
        want = amp * ((c.index & 1) ? std::sin(ph) : std::cos(ph));
      }
      ASSERT_NEAR(pcm[size_t(k) * in.passes], want, 1.0) << k;
      if (in.passes == 2) {
        ASSERT_EQ(pcm[size_t(k) * 2 + 1], 0) << k;  // the silent channel
      }
      peak = std::max(peak, std::abs(int(pcm[size_t(k) * in.passes])));
    }
    EXPECT_NEAR(peak, amp, 1.0);
  }
}

struct RandomCase {
  uint32_t rate, channels, cosine;
  uint32_t max_width;
};

TEST(TransformDecode, MatchesDirectSumOnRandomBlocks) {
  const RandomCase cases[] = {
      {44100, 1, 1, 6}, {44100, 2, 1, 4}, {22050, 2, 0, 5}, {8000, 1, 0, 7},
      {11025, 1, 1, 9}, {48000, 2, 0, 3}, {16000, 2, 1, 15}, {22050, 1, 1, 2},
  };
  std::mt19937 rng(1234);
  for (const RandomCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz x" << c.channels << " cosine " << c.cosine);
    DecoderPtr d = make(c.rate, c.channels, c.cosine);
    const TransformInfo& in = *transform_info(d.get());
    std::vector<Pass> passes;
    for (uint32_t p = 0; p < in.passes; ++p) {
      Pass pass = silent_pass(in);
      pass.c0 = Float29{uint32_t(rng() % 24), uint32_t(rng() & 0x7FFFFF), uint32_t(rng() & 1)};
      pass.c1 = f29(int32_t(rng() % 4001) - 2000);
      for (uint32_t& code : pass.codes) code = rng() % 40;
      // Widths vary by stretches, with silent stretches, so runs of every kind and band changes
      // inside runs appear.
      uint32_t w = 0;
      for (uint32_t j = 2; j < in.transform_length; ++j) {
        if (rng() % 24 == 0) w = rng() % (c.max_width + 1);
        pass.q[j] = w ? int32_t(rng() % (1u << w)) * ((rng() & 1) ? -1 : 1) : 0;
      }
      passes.push_back(pass);
    }
    const std::vector<int16_t> want = reference_block(in, passes);
    for (bool long_runs : {false, true}) {
      DecoderPtr fresh = make(c.rate, c.channels, c.cosine);
      TransformBlock out;
      std::vector<int16_t> pcm;
      ASSERT_TRUE(decode(fresh.get(), write_block(in, passes, long_runs), &out, &pcm));
      int worst = 0;
      for (size_t i = 0; i < pcm.size(); ++i) worst = std::max(worst, std::abs(pcm[i] - want[i]));
      EXPECT_LE(worst, 1);
    }
  }
}

TEST(TransformDecode, QuantiserCodesAbove95ActAs95) {
  DecoderPtr a = make(22050, 1, 1), b = make(22050, 1, 1);
  const TransformInfo& in = *transform_info(a.get());
  Pass p = silent_pass(in);
  p.q[3] = 1;
  p.q[700] = -2;
  p.codes.assign(in.band_count, 95);
  const std::vector<uint8_t> at95 = write_block(in, {p}, true);
  p.codes.assign(in.band_count, 200);
  const std::vector<uint8_t> at200 = write_block(in, {p}, true);
  TransformBlock out;
  std::vector<int16_t> pa, pb;
  ASSERT_TRUE(decode(a.get(), at95, &out, &pa));
  ASSERT_TRUE(decode(b.get(), at200, &out, &pb));
  EXPECT_EQ(pa, pb);
}

struct DcCase {
  Float29 c0;
  int16_t sample;
};

TEST(TransformDecode, RoundsTiesToEvenAndSaturates) {
  // 22050 Hz mono cosine: N = 1024, so a constant block holds c0 x 2 / 32 exactly.
  const DcCase cases[] = {
      {f29(40), 2},          {f29(56), 4},          {f29(-40), -2},        {f29(-56), -4},
      {f29(24), 2},          {f29(-8), 0},          {f29(524264), 32766},  {f29(524280), 32767},
      {f29(-524280), -32768}, {f29(-524296), -32768}, {{24, 5000000, 0}, 32767},
      {{31, 0x7FFFFF, 1}, -32768}, {{23, 3, 0}, 0}, {{31, 3, 0}, 48}, {{31, 3, 1}, -48},
  };
  for (const DcCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "exp " << c.c0.exp << " mant " << c.c0.mant << " sign " << c.c0.sign);
    DecoderPtr d = make(22050, 1, 1);
    const TransformInfo& in = *transform_info(d.get());
    TransformBlock out;
    std::vector<int16_t> pcm;
    ASSERT_TRUE(decode(d.get(), write_block(in, {dc_pass(in, c.c0)}, false), &out, &pcm));
    EXPECT_EQ(pcm, std::vector<int16_t>(pcm.size(), c.sample));
  }
}

TEST(TransformDecode, DftNyquistTermAlternates) {
  // DFT form: a[1] is the real part at N/2: y[k] = a[1] / 2 x (-1)^k x 2 / sqrt(N). 8000 Hz stereo:
  // N = 1024, so a[1] = 320 gives +-10 on alternate interleaved samples (channel 0 vs channel 1).
  DecoderPtr d = make(8000, 2, 0);
  const TransformInfo& in = *transform_info(d.get());
  Pass p = silent_pass(in);
  p.c1 = f29(320);
  TransformBlock out;
  std::vector<int16_t> pcm;
  ASSERT_TRUE(decode(d.get(), write_block(in, {p}, false), &out, &pcm));
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], (i & 1) ? -10 : 10) << i;
}

// ---------------------------------------------------------------------------------------------------

struct FadeCase {
  uint32_t rate, channels, cosine;
  int32_t first, second, third;  // constant sample values of three consecutive blocks
};

int16_t fade(int32_t held, int32_t now, uint32_t i, uint32_t h) {
  return int16_t(std::floor(double(held * int32_t(h - i) + now * int32_t(i)) / h));
}

TEST(TransformCrossFade, BlendsHeldSamplesIntoTheNextBlock) {
  // Blocks of constant value (N = 1024 keeps them exact): the first block is handed out as it is;
  // each later one starts at the previous block's held-back sample and moves linearly to its own
  // value, rounding down (also for negative values).
  const FadeCase cases[] = {
      {22050, 1, 1, 1000, -1000, 7},
      {8000, 2, 0, -3, 5, -32768},
      {22050, 2, 1, 32767, -32768, 0},
  };
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz x" << c.channels << " cosine " << c.cosine);
    DecoderPtr d = make(c.rate, c.channels, c.cosine);
    const TransformInfo& in = *transform_info(d.get());
    ASSERT_EQ(in.transform_length, 1024u);
    // The constant value v comes from c0 = v x 16 (cosine) or v x 32 (DFT, halved).
    auto block_of = [&](int32_t v) {
      const int32_t c0 = v * (in.cosine ? 16 : 32);
      return write_block(in, std::vector<Pass>(in.passes, dc_pass(in, f29(c0))), false);
    };
    const int32_t values[3] = {c.first, c.second, c.third};
    const uint32_t h = in.held_samples;
    int32_t prev = 0;
    for (int b = 0; b < 3; ++b) {
      TransformBlock out;
      std::vector<int16_t> pcm;
      ASSERT_TRUE(decode(d.get(), block_of(values[b]), &out, &pcm));
      ASSERT_EQ(out.bytes, in.block_bytes);
      for (uint32_t i = 0; i < pcm.size(); ++i) {
        const int16_t want = (b == 0 || i >= h) ? int16_t(values[b]) : fade(prev, values[b], i, h);
        ASSERT_EQ(pcm[i], want) << "block " << b << " sample " << i;
      }
      if (b > 0) {
        EXPECT_EQ(pcm[0], prev);
      }
      prev = values[b];
    }
  }
}

TEST(TransformCrossFade, JoinsATonePiecewiseWithoutJumps) {
  // Two blocks carrying the same low tone: the end of the first block handed out and the start of
  // the second (faded from the held-back samples) differ by no more than the tone's own slope.
  DecoderPtr d = make(44100, 1, 1);
  const TransformInfo& in = *transform_info(d.get());
  Pass p = silent_pass(in);
  p.q[6] = 20000;
  const std::vector<uint8_t> bytes = write_block(in, {p}, true);
  TransformBlock out;
  std::vector<int16_t> a, b;
  ASSERT_TRUE(decode(d.get(), bytes, &out, &a));
  ASSERT_TRUE(decode(d.get(), bytes, &out, &b));
  // The block's last held sample and the block start are close for this tone, so the seam is smooth.
  const double slope = 20000.0 * 2 / std::sqrt(2048.0) * kPi * 6 / 2048;
  EXPECT_LE(std::abs(b[0] - a.back()), slope + 2);
  for (uint32_t i = 1; i < in.held_samples; ++i) EXPECT_LE(std::abs(b[i] - b[i - 1]), 2 * slope + 2) << i;
}

// ---------------------------------------------------------------------------------------------------

TEST(TransformDecode, WalksConsecutiveBlocksOfAChunk) {
  DecoderPtr d = make(22050, 2, 1), ref = make(22050, 2, 1);
  const TransformInfo& in = *transform_info(d.get());
  std::vector<uint8_t> chunk;
  std::vector<std::vector<uint8_t>> blocks;
  for (int b = 0; b < 3; ++b) {
    std::vector<Pass> passes(2, silent_pass(in));
    passes[0].q[10 + 40 * b] = 300;
    passes[1].q[500 - 40 * b] = -300;
    blocks.push_back(write_block(in, passes, b == 1));
    chunk.insert(chunk.end(), blocks.back().begin(), blocks.back().end());
  }
  chunk.resize(chunk.size() + 2);  // a chunk whose length is not a multiple of 4
  size_t pos = 0;
  for (int b = 0; b < 3; ++b) {
    TransformBlock out, want;
    std::vector<int16_t> pcm, pcm_want;
    std::vector<uint8_t> rest(chunk.begin() + pos, chunk.end());
    ASSERT_TRUE(decode(d.get(), rest, &out, &pcm));
    ASSERT_TRUE(decode(ref.get(), blocks[b], &want, &pcm_want));
    EXPECT_EQ(out.consumed, blocks[b].size());
    EXPECT_EQ(pcm, pcm_want);
    pos += out.consumed;
  }
  EXPECT_EQ(pos, chunk.size() - 2);
}

// ---------------------------------------------------------------------------------------------------

TEST(TransformDamaged, TruncatedBlocksFailAndLeaveTheStateAlone) {
  for (uint32_t cosine : {0u, 1u}) {
    DecoderPtr d = make(22050, 2, cosine), ref = make(22050, 2, cosine);
    const TransformInfo& in = *transform_info(d.get());
    std::vector<Pass> passes(in.passes, silent_pass(in));
    passes[0].c0 = f29(16000);
    for (uint32_t j = 2; j < in.transform_length; j += 3) passes[0].q[j] = int32_t(j % 200) - 100;
    const std::vector<uint8_t> full = write_block(in, passes, true);
    for (size_t cut : {size_t(0), size_t(1), size_t(7), size_t(8), full.size() / 2, full.size() - 5}) {
      std::vector<uint8_t> part(full.begin(), full.begin() + cut);
      TransformBlock out;
      EXPECT_FALSE(decode(d.get(), part, &out)) << cut;
      EXPECT_EQ(out.pcm, nullptr);
      EXPECT_EQ(out.bytes, 0u);
      EXPECT_EQ(out.consumed, cut);
    }
    // Still a first block: handed out without a cross-fade, like on a fresh decoder.
    TransformBlock out;
    std::vector<int16_t> got, want;
    ASSERT_TRUE(decode(d.get(), full, &out, &got));
    ASSERT_TRUE(decode(ref.get(), full, &out, &want));
    EXPECT_EQ(got, want);
  }
}

TEST(TransformDamaged, NullArgumentsFail) {
  DecoderPtr d = make(8000, 1, 1);
  TransformBlock out;
  const uint8_t bytes[8] = {};
  EXPECT_FALSE(transform_decode(nullptr, bytes, sizeof bytes, &out));
  EXPECT_FALSE(transform_decode(d.get(), nullptr, 8, &out));
  EXPECT_FALSE(transform_decode(d.get(), bytes, sizeof bytes, nullptr));
  EXPECT_EQ(transform_info(nullptr), nullptr);
  transform_destroy(nullptr, nullptr);
}

TEST(TransformDamaged, ArbitraryBytesStayInsideTheBlock) {
  // All-ones data is the longest block the stream can describe (maximal exponents, quantisers, widths
  // and magnitudes); random data of every size either decodes or fails, never reading past its end.
  struct Fill {
    uint32_t rate, channels, cosine;
  };
  const Fill fills[] = {{44100, 2, 1}, {44100, 2, 0}, {8000, 1, 1}, {11025, 2, 0}};
  std::mt19937 rng(99);
  for (const Fill& f : fills) {
    SCOPED_TRACE(testing::Message() << f.rate << " Hz x" << f.channels << " cosine " << f.cosine);
    DecoderPtr d = make(f.rate, f.channels, f.cosine);
    const TransformInfo& in = *transform_info(d.get());
    TransformBlock out;
    std::vector<int16_t> pcm;
    std::vector<uint8_t> ones(in.transform_length * in.passes * 3, 0xFF);
    ASSERT_TRUE(decode(d.get(), ones, &out, &pcm));
    EXPECT_LE(out.consumed, ones.size());
    for (size_t size : {size_t(3), size_t(64), size_t(500), size_t(3000), size_t(20000)}) {
      for (int rep = 0; rep < 4; ++rep) {
        std::vector<uint8_t> junk(size);
        for (uint8_t& b : junk) b = uint8_t(rng());
        if (decode(d.get(), junk, &out, &pcm)) {
          EXPECT_EQ(out.bytes, in.block_bytes);
          EXPECT_LE(out.consumed, size);
          EXPECT_EQ(out.consumed % 4, size_t(0));
        } else {
          EXPECT_EQ(out.consumed, size);
        }
      }
    }
  }
}

}  // namespace
