// Sound input on files made by sox: every sample format read back byte for byte against sox's own raw
// output, raw files, conversions against a model of the formulas, and resampling keeping a tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "media/sound/sfile.h"
#include "support/sox_inputs.h"
#include "support/testkit.h"

namespace {

using soundtest::read_all;
using soundtest::sox;
using soundtest::sox_format;

// Lets SFilePtr close the handle on every exit, including an ASSERT's early return.
struct Closer {
  void operator()(SFILE* s) const { SFileClose(s); }
};
using SFilePtr = std::unique_ptr<SFILE, Closer>;

// Zero rate, bits and channels keep the source's own, as the unconverted test checks. The other
// zeros ask for no cut, no track choice, no raw format and no callback.
SFILE* open_plain(const std::string& name, uint32_t rate = 0, uint32_t bits = 0, uint32_t channels = 0) {
  return SFileOpen(name.c_str(), rate, bits, channels, 0, 0, 0, 0, 0, 0, nullptr);
}

// 7 rates × 2 sizes × 2 channel counts give 28 files. Each is read in 3001-block pieces and then,
// after a rewind, in 7-block pieces, always against the same raw bytes from sox.
TEST(SFileSox, UnconvertedWavEqualsSoxRawOutput) {
  testkit::ScratchDir dir;
  int i = 0;
  for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u})
    for (uint32_t bits : {8u, 16u})
      for (uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz " << bits << " bit " << channels << " ch");
        const std::string wav = dir.path("in" + std::to_string(++i) + ".wav");
        const std::string raw = dir.path("in" + std::to_string(i) + ".raw");
        ASSERT_TRUE(sox("-n " + sox_format(rate, bits, channels, wav) + " synth 0.37 sine 300-3000 sine 1234 vol 0.8"));
        ASSERT_TRUE(sox("'" + wav + "' -t raw '" + raw + "'"));
        SFilePtr s(open_plain(wav));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->rate, rate);
        EXPECT_EQ(s->bits, bits);
        EXPECT_EQ(s->channels, channels);
        EXPECT_STREQ(s->display_name, "Wave");
        const std::vector<uint8_t> expect = testkit::read_file(raw);
        EXPECT_EQ(read_all(s.get(), 3000 * s->block + s->block), expect);
        // Again after a rewind, in other pieces.
        SFileReset(s.get());
        EXPECT_EQ(read_all(s.get(), 7 * s->block), expect);
      }
}

// A raw format is rate × 8 plus a code. By these cases, 0 is 8-bit mono, 1 is 8-bit stereo, 2 is
// 16-bit mono and 3 is 16-bit stereo.
TEST(SFileSox, RawFilesFromTheirOffset) {
  testkit::ScratchDir dir;
  struct Case {
    uint32_t rate, bits, channels, raw_format;
  } cases[] = {
      {22050, 16, 2, 22050 * 8 + 3}, {11025, 8, 1, 11025 * 8 + 0}, {8000, 8, 2, 8000 * 8 + 1},
      {44100, 16, 1, 44100 * 8 + 2}, {11025, 8, 1, 11025 * 8 + 4 + 3},  // bit 2: 8-bit mono whatever bits 0-1 say
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw_format);
    const std::string raw = dir.path("x" + std::to_string(c.raw_format) + ".pcm");
    ASSERT_TRUE(sox("-n " + sox_format(c.rate, c.bits, c.channels, raw, true) + " synth 0.2 sine 700"));
    const std::vector<uint8_t> bytes = testkit::read_file(raw);
    // Offset 101 starts mid-sample for 16-bit data; reading still starts there and yields only
    // whole blocks.
    for (uint32_t offset : {0u, 100u, 101u}) {
      SFilePtr s(SFileOpen(raw.c_str(), 0, 0, 0, 0, 0, 0, c.raw_format, offset, 0, nullptr));
      ASSERT_TRUE(s);
      EXPECT_EQ(s->rate, c.rate);
      EXPECT_EQ(s->bits, c.bits);
      EXPECT_EQ(s->channels, c.channels);
      const size_t block = c.bits / 8 * c.channels;
      // For example, 16-bit stereo (block 4) at offset 101 keeps (size − 101) / 4 × 4 bytes.
      const size_t n = (bytes.size() - offset) / block * block;
      EXPECT_EQ(read_all(s.get()), std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + n));
    }
  }
}

// The source as 16-bit pairs, as the formulas see it.
std::vector<std::pair<int32_t, int32_t>> as_pairs(const std::vector<uint8_t>& raw, uint32_t bits, uint32_t channels) {
  std::vector<std::pair<int32_t, int32_t>> out;
  const size_t block = bits / 8 * channels;
  for (size_t i = 0; i + block <= raw.size(); i += block) {
    int32_t v[2];
    for (uint32_t c = 0; c < channels; ++c) {
      const uint8_t* p = raw.data() + i + c * (bits / 8);
      v[c] = bits == 16 ? int16_t(p[0] | p[1] << 8) : (int32_t(p[0]) - 128) * 256;
    }
    out.push_back({v[0], channels == 2 ? v[1] : v[0]});
  }
  return out;
}

// The conversion written out plainly: rates by averaging groups or by interpolation in 1/1024 steps,
// then mono as the average and 8-bit as value / 256 + 128.
std::vector<uint8_t> model(const std::vector<std::pair<int32_t, int32_t>>& src, uint32_t src_rate, uint32_t rate,
                           uint32_t bits, uint32_t channels) {
  std::vector<std::pair<int32_t, int32_t>> conv;
  const uint64_t n = src.size();
  if (rate == src_rate) {
    conv = src;
  } else if (rate < src_rate) {
    uint64_t read = 0;
    for (uint64_t o = 0; read < n; ++o) {
      int64_t sl = 0, sr = 0, k = 0;
      do {
        sl += src[read].first;
        sr += src[read].second;
        ++read, ++k;
      } while (read < n && read * rate / src_rate < o + 1);
      conv.push_back({int32_t(sl / k), int32_t(sr / k)});
    }
  } else {
    // Output o lies at source position o x src_rate / rate: source sample k is output where
    // k x rate / src_rate (integer) is reached, the outputs between step towards the next sample.
    for (uint64_t k = 0; k < n; ++k) {
      const uint64_t at = k * rate / src_rate;
      conv.push_back(src[k]);
      // The last source sample is emitted alone, with nothing interpolated after it.
      if (k + 1 >= n) break;
      const uint64_t next = (k + 1) * rate / src_rate;
      const int64_t span = int64_t(next) - int64_t(at);
      const int32_t stl = span > 0 ? int32_t((int64_t(src[k + 1].first) - src[k].first) * 1024 / span) : 0;
      const int32_t str = span > 0 ? int32_t((int64_t(src[k + 1].second) - src[k].second) * 1024 / span) : 0;
      int32_t rl = src[k].first * 1024, rr = src[k].second * 1024;
      for (uint64_t o = at + 1; o < next; ++o) {
        rl += stl;
        rr += str;
        conv.push_back({rl / 1024, rr / 1024});
      }
    }
  }
  std::vector<uint8_t> out;
  for (auto [l, r] : conv) {
    // The mono sum is halved with C++ truncation toward zero.
    if (channels == 1) l = r = (l + r) / 2;
    for (uint32_t c = 0; c < channels; ++c) {
      const int32_t v = c ? r : l;
      if (bits == 16) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(uint32_t(v) >> 8));
      } else {
        // Division truncates toward zero, so −1 gives 0 + 128 = 128, not 127.
        out.push_back(uint8_t(v / 256 + 128));
      }
    }
  }
  return out;
}

TEST(SFileSox, ConversionsFollowTheFormulas) {
  testkit::ScratchDir dir;
  struct Case {
    uint32_t src_rate, src_bits, src_channels, rate, bits, channels;
  } cases[] = {
      {44100, 16, 2, 11025, 16, 2},  // groups of 4
      {44100, 16, 2, 11025, 8, 1},   // and 16-bit stereo to 8-bit mono
      {11025, 16, 1, 44100, 16, 1},  // 3 values between source samples
      {11025, 8, 2, 44100, 16, 2},   {22050, 16, 2, 22050, 8, 1},  {8000, 16, 1, 11025, 16, 2},
      {48000, 8, 1, 44100, 16, 1},   {44100, 16, 1, 8000, 16, 1},  {16000, 16, 2, 22050, 8, 2},
      {32000, 8, 2, 32000, 16, 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src_rate << "/" << c.src_bits << "/" << c.src_channels << " -> " << c.rate
                                    << "/" << c.bits << "/" << c.channels);
    const std::string wav = dir.path("c" + std::to_string(++i) + ".wav");
    const std::string raw = dir.path("c" + std::to_string(i) + ".raw");
    ASSERT_TRUE(sox("-n " + sox_format(c.src_rate, c.src_bits, c.src_channels, wav) +
                    " synth 0.25 sine 200-5000 sine 777 vol 0.9"));
    ASSERT_TRUE(sox("'" + wav + "' -t raw '" + raw + "'"));
    SFilePtr s(open_plain(wav, c.rate, c.bits, c.channels));
    ASSERT_TRUE(s);
    const std::vector<uint8_t> got = read_all(s.get(), 999 * s->block);
    const std::vector<uint8_t> want =
        model(as_pairs(testkit::read_file(raw), c.src_bits, c.src_channels), c.src_rate, c.rate, c.bits, c.channels);
    // Comparing sizes first, then the bool of equality, keeps a failure from printing the whole
    // buffers.
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

// Frequency of a mono 16-bit tone from its rising zero crossings.
double tone_hz(const std::vector<uint8_t>& pcm, uint32_t rate) {
  std::vector<double> v;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) v.push_back(int16_t(pcm[i] | pcm[i + 1] << 8));
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i - 1] < 0 && v[i] >= 0) {
      const double at = (i - 1) + -v[i - 1] / (v[i] - v[i - 1]);
      if (first < 0) first = at;
      else ++crossings;
      last = at;
    }
  return crossings > 0 ? crossings * double(rate) / (last - first) : 0;
}

TEST(SFileSox, ResamplingKeepsAToneFrequency) {
  testkit::ScratchDir dir;
  for (auto [from, to] : {std::pair{44100u, 11025u}, {8000u, 44100u}, {22050u, 16000u}, {11025u, 48000u}, {48000u, 8000u}}) {
    SCOPED_TRACE(testing::Message() << from << " -> " << to);
    const std::string wav = dir.path("t" + std::to_string(from) + "_" + std::to_string(to) + ".wav");
    ASSERT_TRUE(sox("-n " + sox_format(from, 16, 2, wav) + " synth 1 sine 1000 vol 0.5"));
    SFilePtr s(open_plain(wav, to, 16, 1));
    ASSERT_TRUE(s);
    const std::vector<uint8_t> pcm = read_all(s.get());
    // One second of mono 16-bit output is `to` samples, i.e. size / 2, within 0.2 %.
    EXPECT_NEAR(double(pcm.size()) / 2, double(to), to * 0.002);
    EXPECT_NEAR(tone_hz(pcm, to), 1000.0, 2.0);
  }
}

}  // namespace
