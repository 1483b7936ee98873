// The compressed sound writer on sounds made by sox: lossless levels decode bit for bit, lossy levels
// stay within their error bound, and transform-coded chunks decode with exact byte consumption and
// stated sizes that add up to the length, across rates, channel counts and both variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "csfile_chunks.h"
#include "media/sound/sfile.h"
#include "support/sox_inputs.h"
#include "util/transform_encoder.h"

namespace {

using namespace csfiletest;
using soundtest::sox;
using soundtest::sox_format;

// Music-like test sound: a chord, a sweep, noise and a pluck.
bool make_sound(const std::string& path, uint32_t rate, uint32_t bits, uint32_t channels, double seconds) {
  return sox("-n " + sox_format(rate, bits, channels, path) + " synth " + std::to_string(seconds) +
             " sine 220 sine 330-3300 pinknoise pluck 440 remix - - vol 0.9");
}

std::vector<uint8_t> raw_of(const std::string& wav, const std::string& raw) {
  EXPECT_TRUE(sox("'" + wav + "' -t raw '" + raw + "'"));
  return testkit::read_file(raw);
}

// Frame shares like a movie's: a second at 15 frames per second, then the rest frame by frame.
std::vector<uint32_t> shares(uint32_t bytes_per_second, uint32_t block, uint32_t count) {
  std::vector<uint32_t> out;
  for (uint32_t f = 0; f < count; ++f) {
    const uint64_t a = uint64_t(f) * bytes_per_second / 15, b = uint64_t(f + 1) * bytes_per_second / 15;
    out.push_back(uint32_t(b / block * block - a / block * block));
  }
  return out;
}

TEST(CSFileSox, LosslessLevelsDecodeBitForBit) {
  testkit::ScratchDir dir;
  int i = 0;
  for (uint32_t bits : {8u, 16u})
    for (uint32_t channels : {1u, 2u})
      for (uint32_t rate : {11025u, 44100u}) {
        const std::string wav = dir.path("l" + std::to_string(++i) + ".wav");
        ASSERT_TRUE(make_sound(wav, rate, bits, channels, 0.7));
        const std::vector<uint8_t> pcm = raw_of(wav, dir.path("l" + std::to_string(i) + ".raw"));
        for (uint32_t level = 0; level <= 9; ++level) {
          SCOPED_TRACE(testing::Message() << rate << " Hz " << bits << " bit " << channels << " ch level " << level);
          CSFilePtr cs(CSFileOpen(wav.c_str(), level, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
          ASSERT_TRUE(cs);
          EXPECT_EQ(cs->encoder, nullptr);
          const uint32_t block = bits / 8 * channels;
          const std::vector<Chunk> chunks =
              write_chunks(cs.get(), dir.path("c.bin"), shares(rate * block, block, 20 + level));
          std::vector<uint8_t> back;
          for (const Chunk& c : chunks) {
            EXPECT_EQ(c.bytes.size() % 4, 0u);
            const std::vector<uint8_t> d = decode_differential_chunk(c);
            back.insert(back.end(), d.begin(), d.end());
          }
          EXPECT_TRUE(back == pcm) << back.size() << " of " << pcm.size();
        }
      }
}

TEST(CSFileSox, LossyLevelsStayWithinTheirBound) {
  testkit::ScratchDir dir;
  int i = 0;
  for (uint32_t bits : {8u, 16u})
    for (uint32_t channels : {1u, 2u}) {
      const std::string wav = dir.path("b" + std::to_string(++i) + ".wav");
      ASSERT_TRUE(make_sound(wav, 22050, bits, channels, 0.5));
      const std::vector<uint8_t> pcm = raw_of(wav, dir.path("b" + std::to_string(i) + ".raw"));
      size_t last_size = SIZE_MAX;
      for (uint32_t level : {10u, 19u, 35u, 50u, 77u, 99u}) {
        SCOPED_TRACE(testing::Message() << bits << " bit " << channels << " ch level " << level);
        CSFilePtr cs(CSFileOpen(wav.c_str(), level, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
        ASSERT_TRUE(cs);
        const uint32_t block = bits / 8 * channels;
        const std::vector<Chunk> chunks = write_chunks(cs.get(), dir.path("c.bin"), shares(22050 * block, block, 10));
        std::vector<uint8_t> back;
        size_t size = 0;
        for (const Chunk& c : chunks) {
          const std::vector<uint8_t> d = decode_differential_chunk(c);
          back.insert(back.end(), d.begin(), d.end());
          size += c.bytes.size();
        }
        ASSERT_EQ(back.size(), pcm.size());
        int32_t worst = 0;
        for (size_t k = 0; k < pcm.size(); k += bits / 8) {
          const int32_t a = bits == 16 ? int16_t(pcm[k] | pcm[k + 1] << 8) : pcm[k];
          const int32_t b = bits == 16 ? int16_t(back[k] | back[k + 1] << 8) : back[k];
          worst = std::max(worst, std::abs(a - b));
        }
        EXPECT_LE(uint32_t(worst), cs->error_bound);
        EXPECT_GT(worst, 0);
        // Coarser levels never cost more.
        EXPECT_LE(size, last_size);
        last_size = size;
      }
    }
}

TEST(CSFileSox, TransformChunksDecodeWithExactConsumptionAcrossRates) {
  testkit::ScratchDir dir;
  int i = 0;
  for (uint32_t rate : {16000u, 22050u, 32000u, 44100u, 48000u})
    for (uint32_t channels : {1u, 2u})
      for (uint32_t quality : {104u, 204u, 150u, 299u}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz " << channels << " ch quality " << quality);
        const std::string wav = dir.path("t" + std::to_string(++i) + ".wav");
        ASSERT_TRUE(make_sound(wav, rate, 16, channels, 0.9));
        CSFilePtr cs(CSFileOpen(wav.c_str(), quality, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
        ASSERT_TRUE(cs);
        ASSERT_NE(cs->encoder, nullptr);
        const uint32_t cosine = quality < 200 ? 1 : 0;
        EXPECT_EQ(csfile_track_format(cs.get()) >> 26 & 3, cosine ? 1u : 2u);
        const uint32_t block = 2 * channels;
        // Shares smaller and larger than a block, and asking past the end.
        std::vector<uint32_t> s = shares(rate * block, block, 18);
        s.insert(s.begin() + 3, {block * 10, block, 0, block * 5000});
        const std::vector<Chunk> chunks = write_chunks(cs.get(), dir.path("c.bin"), s);
        const TransformTrack t = decode_transform_chunks(chunks, rate, channels, cosine);
        EXPECT_TRUE(t.ok) << t.why;
        // The chunks state exactly the length, however the shares fell.
        EXPECT_EQ(t.stated, cs->length);
        EXPECT_EQ(cs->total_fetched, cs->length);
        EXPECT_GE(t.pcm.size(), t.stated);
      }
}

TEST(CSFileSox, TransformCodingAtDefaultQualityAndItsFallbacks) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(make_sound(dir.path("w16.wav"), 22050, 16, 1, 0.3));
  ASSERT_TRUE(make_sound(dir.path("w8.wav"), 22050, 8, 1, 0.3));
  ASSERT_TRUE(make_sound(dir.path("low.wav"), 11025, 16, 2, 0.3));
  // Quality 104 (the default of /L) on 22050 Hz 16-bit: the per-channel cosine transform.
  CSFilePtr a(CSFileOpen(dir.path("w16.wav").c_str(), 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
  ASSERT_NE(a->encoder, nullptr);
  EXPECT_EQ(a->cosine, 1u);
  EXPECT_EQ(a->level, 4u);
  // On 8-bit sound and below 16000 Hz: the lossless differential coding.
  for (const char* name : {"w8.wav", "low.wav"}) {
    CSFilePtr b(CSFileOpen(dir.path(name).c_str(), 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(b->encoder, nullptr) << name;
    EXPECT_EQ(csfile_track_format(b.get()) & (3u << 26), 0u) << name;
    EXPECT_EQ(b->delta_mask, b->bits == 8 ? 0xFFu : 0xFFFFu);
  }
  // Asked for 16-bit output, 8-bit sound is transform-coded too.
  CSFilePtr c(CSFileOpen(dir.path("w8.wav").c_str(), 250, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, nullptr));
  ASSERT_NE(c->encoder, nullptr);
  EXPECT_EQ(c->cosine, 0u);
}

}  // namespace
