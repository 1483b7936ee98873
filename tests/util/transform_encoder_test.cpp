// Tests of the transform sound encoder: its blocks read back through the runtime's decoder with exact
// byte consumption at every rate, channel count and variant, the PCM accounting, the reconstruction,
// and the pieces of the bit stream (float fields, rounding, silent blocks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "runtime/bitreader.h"
#include "runtime/transform.h"
#include "util/transform_encoder.h"
#include "util/transform_noise.h"

namespace {

struct EncoderDeleter {
  void operator()(TransformEncoder* e) const { transform_encoder_destroy(e); }
};
using EncoderPtr = std::unique_ptr<TransformEncoder, EncoderDeleter>;
struct DecoderDeleter {
  void operator()(TransformDecoder* d) const { transform_destroy(nullptr, d); }
};
using DecoderPtr = std::unique_ptr<TransformDecoder, DecoderDeleter>;

constexpr double kPi = 3.14159265358979323846;

// Interleaved 16-bit test sound: a tone per channel, a little noise, and a loud burst in the middle.
std::vector<int16_t> test_sound(uint32_t rate, uint32_t channels, uint32_t frames, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 300.0);
  std::vector<int16_t> s(size_t(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      const double f = 440.0 * (c + 1) + 37.0 * (seed % 7);
      double v = 8000.0 * std::sin(2 * kPi * f * i / rate) + noise(rng);
      if (i > frames / 2 && i < frames / 2 + rate / 50) v += 20000.0 * std::sin(2 * kPi * 3000.0 * i / rate);
      s[size_t(i) * channels + c] = int16_t(std::max(-32768.0, std::min(32767.0, std::round(v))));
    }
  return s;
}

// One encoded block and what the encoder said of it.
struct Block {
  std::vector<uint8_t> bytes;
  uint32_t pcm_bytes;
};

// Feeds the sound through the encoder block by block, then flushes with empty blocks until everything
// received is reported.
std::vector<Block> encode_all(TransformEncoder* e, const std::vector<int16_t>& pcm, uint32_t level) {
  std::vector<Block> blocks;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(pcm.data());
  size_t left = pcm.size() * 2;
  for (;;) {
    uint32_t cap = 0;
    uint8_t* in = transform_encoder_input(e, &cap);
    const uint32_t take = left < cap ? uint32_t(left) : cap;
    std::memcpy(in, src, take);
    src += take;
    left -= take;
    TransformEncoded out;
    EXPECT_TRUE(transform_encode(e, level, take, &out));
    if (out.pcm_bytes == 0 && take == 0) break;
    blocks.push_back({std::vector<uint8_t>(out.data, out.data + out.bytes), out.pcm_bytes});
    if (blocks.size() > 10000) break;
  }
  return blocks;
}

struct Case {
  uint32_t rate, channels, cosine;
};

const Case kCases[] = {
    {8000, 1, 1},  {8000, 2, 0},  {11025, 2, 1}, {11025, 1, 0}, {16000, 1, 1}, {16000, 2, 0},
    {22050, 2, 1}, {22050, 2, 0}, {32000, 1, 0}, {32000, 2, 1}, {44100, 1, 1}, {44100, 2, 0},
    {44100, 2, 1}, {48000, 1, 0}, {48000, 2, 1}, {48000, 2, 0}, {22050, 1, 1}, {8000, 1, 0},
};

TEST(TransformEncoder, DecoderConsumesExactlyTheBytesOfEachBlock) {
  for (const Case& c : kCases) {
    for (uint32_t level : {0u, 4u, 37u, 99u}) {
      SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, cosine " << c.cosine << ", level " << level);
      EncoderPtr e(transform_encoder_create(c.rate, c.channels, c.cosine));
      ASSERT_TRUE(e);
      const TransformInfo& in = *transform_encoder_info(e.get());
      const uint32_t frames = 3 * in.frame_length + 123;
      const std::vector<int16_t> pcm = test_sound(c.rate, c.channels, frames, c.rate + level);
      const std::vector<Block> blocks = encode_all(e.get(), pcm, level);
      // The stream of a chunk: every block back to back, followed by unrelated bytes.
      std::vector<uint8_t> stream;
      for (const Block& b : blocks) stream.insert(stream.end(), b.bytes.begin(), b.bytes.end());
      stream.insert(stream.end(), 64, 0xA5);
      DecoderPtr d(transform_create(nullptr, c.rate, c.channels, c.cosine));
      size_t at = 0;
      uint64_t reported = 0;
      for (const Block& b : blocks) {
        ASSERT_EQ(b.bytes.size() % 4, 0u);
        TransformBlock tb;
        ASSERT_TRUE(transform_decode(d.get(), stream.data() + at, stream.size() - at, &tb));
        EXPECT_EQ(tb.consumed, b.bytes.size());
        at += b.bytes.size();
        reported += b.pcm_bytes;
      }
      EXPECT_EQ(reported, pcm.size() * 2);
      // A block decodes from exactly its own bytes, nothing after them.
      DecoderPtr d2(transform_create(nullptr, c.rate, c.channels, c.cosine));
      for (const Block& b : blocks) {
        TransformBlock tb;
        ASSERT_TRUE(transform_decode(d2.get(), b.bytes.data(), b.bytes.size(), &tb));
        EXPECT_EQ(tb.consumed, b.bytes.size());
      }
    }
  }
}

// Decodes blocks back to back into one PCM stream.
std::vector<int16_t> decode_all(const Case& c, const std::vector<Block>& blocks) {
  DecoderPtr d(transform_create(nullptr, c.rate, c.channels, c.cosine));
  std::vector<int16_t> out;
  for (const Block& b : blocks) {
    TransformBlock tb;
    EXPECT_TRUE(transform_decode(d.get(), b.bytes.data(), b.bytes.size(), &tb));
    out.insert(out.end(), tb.pcm, tb.pcm + tb.bytes / 2);
  }
  return out;
}

double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  double sig = 0, err = 0;
  for (size_t i = 0; i < ref.size() && i < got.size(); ++i) {
    sig += double(ref[i]) * ref[i];
    err += double(ref[i] - got[i]) * (ref[i] - got[i]);
  }
  return 10 * std::log10(sig / std::max(err, 1e-9));
}

TEST(TransformEncoder, DecodedSoundFollowsTheInputSampleForSample) {
  // The quantisation noise stays below the signal at every level, and clearly so at the lower ones;
  // any shift between input and output would ruin the comparison.
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, cosine " << c.cosine);
    const uint32_t frames = c.rate;  // one second
    const std::vector<int16_t> pcm = test_sound(c.rate, c.channels, frames, 5);
    double last = 1e9;
    for (uint32_t level : {0u, 4u, 30u}) {
      EncoderPtr e(transform_encoder_create(c.rate, c.channels, c.cosine));
      const std::vector<int16_t> out = decode_all(c, encode_all(e.get(), pcm, level));
      ASSERT_GE(out.size(), pcm.size());
      const double snr = snr_db(pcm, out);
      EXPECT_GT(snr, level == 0 ? 20.0 : 6.0) << level;
      EXPECT_LE(snr, last + 0.5) << level;
      last = snr;
    }
  }
}

TEST(TransformEncoder, ParametersAreTheDecoders) {
  EncoderPtr mono44(transform_encoder_create(44100, 1, 1));
  const TransformInfo& a = *transform_encoder_info(mono44.get());
  EXPECT_EQ(a.frame_length, 2048u);
  EXPECT_EQ(a.transform_length, 2048u);
  EXPECT_EQ(a.band_count, 25u);
  uint32_t cap = 0;
  transform_encoder_input(mono44.get(), &cap);
  EXPECT_EQ(cap, 4096u);
  TransformEncoded out;
  ASSERT_TRUE(transform_encode(mono44.get(), 4, cap, &out));
  transform_encoder_input(mono44.get(), &cap);
  EXPECT_EQ(cap, 3840u);  // 256 bytes of overlap carried over

  EncoderPtr st22(transform_encoder_create(22050, 2, 0));
  const TransformInfo& b = *transform_encoder_info(st22.get());
  EXPECT_EQ(b.transform_length, 2048u);
  EXPECT_EQ(b.nyquist, 22050u);
  EXPECT_EQ(b.passes, 1u);
  for (const Case& c : kCases) {
    EncoderPtr e(transform_encoder_create(c.rate, c.channels, c.cosine));
    TransformInfo dec;
    ASSERT_TRUE(transform_params(c.rate, c.channels, c.cosine, &dec));
    EXPECT_EQ(std::memcmp(&dec, transform_encoder_info(e.get()), sizeof dec), 0);
  }
  EXPECT_EQ(transform_encoder_create(0, 1, 1), nullptr);
  EXPECT_EQ(transform_encoder_create(22050, 3, 1), nullptr);
}

TEST(TransformEncoder, ReportsAddUpToThePcmReceived) {
  // Sounds shorter than a block, exactly one block, and a few blocks and a bit.
  for (uint32_t frames : {1u, 100u, 1024u, 960u, 961u, 4000u}) {
    SCOPED_TRACE(frames);
    EncoderPtr e(transform_encoder_create(22050, 2, 1));
    const std::vector<Block> blocks = encode_all(e.get(), test_sound(22050, 2, frames, 1), 10);
    uint64_t sum = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      sum += blocks[i].pcm_bytes;
      if (i + 1 < blocks.size()) {
        EXPECT_EQ(blocks[i].pcm_bytes, 2u * (2048 - 128));
      }
    }
    EXPECT_EQ(sum, frames * 4u);
    EXPECT_EQ(transform_encoder_pending(e.get()), 0u);
  }
}

TEST(TransformEncoder, FullScaleNoiseAtLevelZeroFitsTheBlockBuffer) {
  std::mt19937 rng(9);
  for (const Case& c : kCases) {
    EncoderPtr e(transform_encoder_create(c.rate, c.channels, c.cosine));
    for (int b = 0; b < 3; ++b) {
      uint32_t cap = 0;
      uint8_t* in = transform_encoder_input(e.get(), &cap);
      for (uint32_t i = 0; i < cap / 2; ++i) {
        const int16_t v = (rng() & 1) ? 32767 : -32768;
        std::memcpy(in + 2 * i, &v, 2);
      }
      TransformEncoded out;
      ASSERT_TRUE(transform_encode(e.get(), 0, cap, &out));
      DecoderPtr d(transform_create(nullptr, c.rate, c.channels, c.cosine));
      TransformBlock tb;
      ASSERT_TRUE(transform_decode(d.get(), out.data, out.bytes, &tb));
      EXPECT_EQ(tb.consumed, out.bytes);
    }
  }
}

TEST(TransformEncoder, SilentBlockCodesNothingButTheHearingThreshold) {
  EncoderPtr e(transform_encoder_create(22050, 1, 1));
  const TransformInfo& in = *transform_encoder_info(e.get());
  uint32_t cap = 0;
  uint8_t* buf = transform_encoder_input(e.get(), &cap);
  std::memset(buf, 0, cap);
  TransformEncoded out;
  ASSERT_TRUE(transform_encode(e.get(), 0, cap, &out));
  // Two skipped bits, two float fields of 0, the band codes, then runs of width 0 only.
  VexilBitReader br;
  bits_init(&br, out.data, out.bytes, 0);
  EXPECT_EQ(bits_read(&br, 2), 0u);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(bits_read(&br, 5) | bits_read(&br, 16) | bits_read(&br, 8), 0u);
  }
  for (uint32_t k = 0; k < in.band_count; ++k) {
    const uint32_t code = bits_read(&br, 8);
    // With level 0 only the threshold of hearing raises codes: low bands (high threshold) get large
    // codes, the bands around 3 kHz (threshold below 0 dB) keep 0.
    if (k == 0) {
      EXPECT_GT(code, 0u);
    }
    if (in.band_start[k] * 2 * in.nyquist / in.transform_length >= 2700 &&
        in.band_start[k + 1] * 2 * in.nyquist / in.transform_length <= 3700) {
      EXPECT_EQ(code, 0u) << k;
    }
  }
  uint32_t j = 2;
  while (j < in.transform_length) {
    uint32_t end = j + 8;
    if (bits_read(&br, 1)) end = j + 8 * TRANSFORM_RUN_GROUPS[bits_read(&br, 4)];
    EXPECT_EQ(bits_read(&br, 4), 0u);
    j = std::min(end, in.transform_length);
  }
  // All 1022 coefficients in one run of 64 groups and the rest: a few words only.
  EXPECT_LE(out.bytes, 4u * ((2 + 58 + 8 * in.band_count + 2 * 9 + 31) / 32));
}

TEST(TransformEncoder, FieldsAndRounding) {
  // c[0] = 3.0: exponent 2 (the bit length of 3), mantissa 3 x 2^21.
  EXPECT_EQ(transform_float29(3.0), 2u | (3u << 21) << 5);
  EXPECT_EQ(transform_float29(-3.0), 2u | (3u << 21) << 5 | 1u << 28);
  // Ties to even: 2.5 rounds to 2 (bit length 2), 1.5 to 2 as well.
  EXPECT_EQ(transform_float29(2.5) & 31, 2u);
  EXPECT_EQ(transform_float29(0.25), 0u | (1u << 21) << 5);
  // Every field decodes to its value within the mantissa's precision.
  for (double v : {0.0, 1e-6, 0.4999, 0.5, 1.0, 7.25, 123456.789, -98765.4321, 4194303.7}) {
    const uint32_t f = transform_float29(v);
    const double back = ((f >> 28) ? -1.0 : 1.0) * std::ldexp(double((f >> 5) & 0x7FFFFF), int(f & 31) - 23);
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-6 + 1e-6) << v;
  }
  // Half away from zero, limited to 15 bits.
  EXPECT_EQ(transform_round_quantised(5.5f, 1.0f), 6);
  EXPECT_EQ(transform_round_quantised(-5.5f, 1.0f), -6);
  EXPECT_EQ(transform_round_quantised(5.49f, 1.0f), 5);
  EXPECT_EQ(transform_round_quantised(0.49999997f, 1.0f), 0);
  EXPECT_EQ(transform_round_quantised(1e9f, 1.0f), 32767);
  EXPECT_EQ(transform_round_quantised(-1e9f, 1.0f), -32767);
  EXPECT_EQ(transform_round_quantised(std::nanf(""), 1.0f), 32767);
}

TEST(TransformEncoder, PhaseFollowsAtan2) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const float scale = std::ldexp(1.0f, int(rng() % 40) - 20);
    const float y = u(rng) * scale, x = u(rng) * scale;
    worst = std::max(worst, std::fabs(double(transform_atan2(y, x)) - std::atan2(double(y), double(x))));
  }
  EXPECT_LT(worst, 1e-5);
  // Axes and quadrant edges.
  for (float x : {-2.0f, -1.0f, 0.0f, 1.0f, 3.0f})
    for (float y : {-5.0f, -1.0f, 0.0f, 1.0f, 2.0f})
      EXPECT_NEAR(transform_atan2(y, x), x == 0.0f && y == 0.0f ? 0.0 : std::atan2(y, x), 1e-5) << y << "," << x;
}

TEST(TransformEncoder, RefusesMoreThanTheInputHolds) {
  EncoderPtr e(transform_encoder_create(16000, 1, 0));
  uint32_t cap = 0;
  transform_encoder_input(e.get(), &cap);
  TransformEncoded out;
  EXPECT_FALSE(transform_encode(e.get(), 0, cap + 2, &out));
  EXPECT_FALSE(transform_encode(nullptr, 0, 0, &out));
  EXPECT_FALSE(transform_encode(e.get(), 0, 0, nullptr));
}

}  // namespace

namespace {

TEST(TransformNoise, KernelGivesThePlainSumsOnOddSizes) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> u(-5000.0f, 5000.0f);
  const TransformNoiseFn kernel = transform_noise_kernel();
  for (uint32_t count : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 63u, 130u, 1025u}) {
    std::vector<float> v(count + 1);
    for (float& x : v) x = u(rng);
    if (count > 2) v[1] = -3e9f, v[2] = 3e9f;  // past the limit
    for (uint32_t code : {0u, 17u, 60u, 95u}) {
      const float q = transform_quantiser(code), rq = float(1.0 / q);
      EXPECT_EQ(kernel(v.data(), count, q, rq), transform_noise_plain(v.data(), count, q, rq)) << count << " " << code;
    }
  }
  // Values on the rounding edges: 0.5 steps round away from zero, just below stays.
  const float edges[] = {0.5f, -0.5f, 1.5f, 2.49999f, -2.5f, 32766.5f, 32800.0f};
  // |q n - x| with q = 1: 0.5, 0.5, 0.5, 0.49999, 0.5, 0.5, 33 (the limit is 32767).
  const double expect = 0.25 * 4 + 0.49999 * 0.49999 + 0.25 + 33.0 * 33.0;
  EXPECT_NEAR(transform_noise_plain(edges, 7, 1.0f, 1.0f), expect, 1e-3);
  EXPECT_NEAR(kernel(edges, 7, 1.0f, 1.0f), expect, 1e-3);
}

}  // namespace
