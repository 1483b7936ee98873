// The compressed sound writer on hand-made WAV files: the quality table, raw chunks, lead-in, padding,
// looping and repeating (also of empty sources), one-sample chunks, long lengths, and its switches.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "csfile_chunks.h"
#include "media/sound/sfile.h"
#include "tools/vexil/wav.h"

namespace {

using namespace csfiletest;

// Builds a WAV whose bytes are a running sum of random steps from 0 to 6 kept in 8 bits, so
// neighbouring bytes differ little and the sound is a slowly wrapping ramp. The seed makes it
// repeatable, it holds frames times the frame size bytes, and its PCM is handed back through pcm
// when asked.
std::string make_wav(const testkit::ScratchDir& dir, const std::string& name, uint32_t rate, uint32_t bits,
                     uint32_t channels, uint32_t frames, uint32_t seed, std::vector<uint8_t>* pcm = nullptr) {
  WavSound s;
  s.rate = rate;
  s.bits = bits;
  s.channels = channels;
  std::mt19937 rng(seed);
  uint32_t v = 0;
  for (uint32_t i = 0; i < frames * s.frame_bytes(); ++i) s.pcm.push_back(uint8_t(v += rng() % 7));
  std::string error;
  const std::string path = dir.path(name);
  EXPECT_TRUE(WavWrite(path, s, &error)) << error;
  if (pcm) *pcm = s.pcm;
  return path;
}

// Opens a source with only the quality, loop, repeat, lead-in and length in milliseconds set;
// every later argument of CSFileOpen stays 0.
CSFILE* open(const std::string& name, uint32_t quality, int32_t loop = 0, int32_t repeat = 0, uint32_t lead_ms = 0,
             uint32_t length_ms = 0) {
  return CSFileOpen(name.c_str(), quality, loop, repeat, lead_ms, length_ms, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

// Everything the chunks decode to.
std::vector<uint8_t> decode_all(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> out;
  for (const Chunk& c : chunks) {
    const std::vector<uint8_t> d = decode_differential_chunk(c);
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

// Each case pairs a quality with the delta mask and error bound the writer must derive. The 8-bit
// cases use the mono file and the 16-bit ones the stereo file. Bounds are written as the sums they
// come to, e.g. 24 + 8 * 9 / 10 = 31 for quality 99 on 8 bits.
TEST(CSFile, QualityTable) {
  testkit::ScratchDir dir;
  const std::string w8 = make_wav(dir, "a.wav", 11025, 8, 1, 100, 1);
  const std::string w16 = make_wav(dir, "b.wav", 11025, 16, 2, 100, 2);
  struct Case {
    const std::string* name;
    uint32_t quality, mask, bound;
  } cases[] = {
      {&w8, 0, 0xFF, 0},    {&w8, 9, 0xFF, 0},       {&w8, 35, 0xFC, 2},     {&w8, 99, 0xE0, 24 + 8 * 9 / 10},
      {&w8, 10, 0xFE, 1},   {&w8, 59, 0xF8, 6 + 2 * 9 / 10},                {&w16, 0, 0xFFFF, 0},
      {&w16, 15, 0xFFFC, 6}, {&w16, 47, 0xFFC0, 64 + 64 * 7 / 10},          {&w16, 99, 0xF800, 2048 + 1024 * 9 / 10},
      {&w8, 135, 0xFC, 2},  // the hundreds choose the coding, not the level
  };
  for (const Case& c : cases) {
    CSFilePtr cs(open(*c.name, c.quality));
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->delta_mask, c.mask) << c.quality;
    EXPECT_EQ(cs->error_bound, c.bound) << c.quality;
  }
}

TEST(CSFile, RawSourcesGiveRawChunksWithoutPadding) {
  testkit::ScratchDir dir;
  std::vector<uint8_t> pcm(1001);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 13);
  ASSERT_TRUE(testkit::write_file(dir.path("r.pcm"), pcm));
  // A raw source of 1001 bytes; the expected track format is 8000 with bit 30 set.
  CSFilePtr cs(CSFileOpen(dir.path("r.pcm").c_str(), 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8000 * 8, 0, nullptr));
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->raw, 1u);
  EXPECT_EQ(csfile_track_format(cs.get()), 8000u | 1u << 30);
  // Four shares of 333 ask for 1332 bytes but the source holds 1001, so the chunks carry 333, 333,
  // 333 and the last 2. Each chunk starts with a 4-byte word equal to its whole size.
  const std::vector<Chunk> chunks = write_chunks(cs.get(), dir.path("c.bin"), {333, 333, 333, 333});
  ASSERT_EQ(chunks.size(), 4u);
  std::vector<uint8_t> back;
  for (const Chunk& c : chunks) {
    EXPECT_EQ(u32(c.bytes, 0), c.bytes.size());
    back.insert(back.end(), c.bytes.begin() + 4, c.bytes.end());
  }
  EXPECT_EQ(chunks.back().bytes.size(), 4u + 2);  // the last 2 bytes, not padded
  EXPECT_EQ(back, pcm);
}

// 100 ms of lead-in at 22050 Hz is 2205 frames, 2205 bytes for 8-bit and 4410 for 16-bit. The
// silence is 0x80 for unsigned 8-bit and 0 for 16-bit.
TEST(CSFile, LeadInSilenceComesFirst) {
  testkit::ScratchDir dir;
  for (uint32_t bits : {8u, 16u}) {
    std::vector<uint8_t> pcm;
    const std::string wav = make_wav(dir, "l" + std::to_string(bits) + ".wav", 22050, bits, 1, 3000, 3, &pcm);
    CSFilePtr cs(open(wav, 0, 0, 0, 100));
    ASSERT_TRUE(cs);
    const uint32_t lead = 2205 * bits / 8;
    EXPECT_EQ(cs->lead, lead);  // 4410 bytes for 16-bit
    const std::vector<uint8_t> back = decode_all(write_chunks(cs.get(), dir.path("c.bin"), {1000, 5000, 100000}));
    ASSERT_EQ(back.size(), pcm.size());
    std::vector<uint8_t> want(lead, bits == 8 ? 0x80 : 0);
    want.insert(want.end(), pcm.begin(), pcm.end() - lead);  // the lead-in counts against the length
    EXPECT_TRUE(back == want);
  }
}

TEST(CSFile, ShortSourcesArePaddedOrLooped) {
  testkit::ScratchDir dir;
  std::vector<uint8_t> pcm;
  const std::string wav = make_wav(dir, "s.wav", 8000, 8, 1, 300, 4, &pcm);  // 37.5 ms
  // 100 ms: padded with silence, or the source again and again.
  for (int32_t loop : {0, 1}) {
    // 100 ms at 8000 Hz 8-bit is 800 bytes; the five shares ask for 1250, so the output stops at
    // 800. Without looping, bytes 300 to 799 are silence 0x80; with looping, byte i is source byte
    // i % 300.
    CSFilePtr cs(open(wav, 0, loop, 0, 0, 100));
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->length, 800u);
    const std::vector<uint8_t> back = decode_all(write_chunks(cs.get(), dir.path("c.bin"), {250, 250, 250, 250, 250}));
    ASSERT_EQ(back.size(), 800u);
    for (size_t i = 0; i < back.size(); ++i) {
      const uint8_t want = loop ? pcm[i % 300] : (i < 300 ? pcm[i] : 0x80);
      ASSERT_EQ(back[i], want) << "loop " << loop << " byte " << i;
    }
  }
}

TEST(CSFile, RepeatStartsOverWithTheLeadIn) {
  testkit::ScratchDir dir;
  std::vector<uint8_t> pcm;
  const std::string wav = make_wav(dir, "r.wav", 8000, 8, 1, 200, 5, &pcm);
  // The cycle is 240 bytes: 80 of silence, then the first 160 source bytes. With repeat set all
  // six shares of 100 are filled, so 600 bytes cover two and a half cycles.
  CSFilePtr cs(open(wav, 0, 0, 1, 10, 30));  // 80 bytes of lead-in, 240 bytes of length
  ASSERT_TRUE(cs);
  const std::vector<uint8_t> back = decode_all(write_chunks(cs.get(), dir.path("c.bin"), {100, 100, 100, 100, 100, 100}));
  ASSERT_EQ(back.size(), 600u);
  for (size_t i = 0; i < back.size(); ++i) {
    const size_t in_cycle = i % 240;
    const uint8_t want = in_cycle < 80 ? 0x80 : pcm[in_cycle - 80];
    ASSERT_EQ(back[i], want) << i;
  }
}

TEST(CSFile, EmptySourcesEndEvenWhenLoopingOrRepeating) {
  testkit::ScratchDir dir;
  // The source has no frames. At 8000 Hz 16-bit stereo, 50 ms is 400 frames or 1600 bytes, but the
  // three shares ask for only 1200, so each case with a length gives 1200 zero bytes. With length
  // 0 nothing comes out, even when looping or repeating.
  const std::string wav = make_wav(dir, "e.wav", 8000, 16, 2, 0, 6);
  for (int32_t loop : {0, 1})
    for (int32_t repeat : {0, 1})
      for (uint32_t length_ms : {0u, 50u}) {
        CSFilePtr cs(open(wav, 0, loop, repeat, 0, length_ms));
        ASSERT_TRUE(cs);
        const std::vector<uint8_t> back = decode_all(write_chunks(cs.get(), dir.path("c.bin"), {400, 400, 400}));
        // Silence for the length, repeated when repeating; nothing without a length.
        const size_t want = length_ms == 0 ? 0 : repeat ? 1200 : 1600;
        EXPECT_EQ(back.size(), std::min<size_t>(want, 1200)) << loop << repeat << length_ms;
        EXPECT_EQ(std::count(back.begin(), back.end(), 0), std::ptrdiff_t(back.size()));
      }
}

TEST(CSFile, OneSampleChunksDecodeAndLengthsClamp) {
  testkit::ScratchDir dir;
  for (uint32_t bits : {8u, 16u})
    for (uint32_t channels : {1u, 2u}) {
      std::vector<uint8_t> pcm;
      const std::string wav = make_wav(dir, "o.wav", 8000, bits, channels, 5, 7, &pcm);
      CSFilePtr cs(open(wav, 0));
      const uint32_t block = bits / 8 * channels;
      // Each share is one frame, so each put writes a chunk holding a single sample per channel,
      // and the five chunks must decode to the five source frames.
      const std::vector<Chunk> chunks = write_chunks(cs.get(), dir.path("c.bin"), {block, block, block, block, block});
      ASSERT_EQ(chunks.size(), 5u);
      EXPECT_EQ(decode_all(chunks), pcm) << bits << " " << channels;
    }
  // 0xFFFFFFFF ms of 48 kHz 16-bit stereo: the length stops at the largest whole frame count in 32 bits.
  const std::string wav = make_wav(dir, "big.wav", 48000, 16, 2, 10, 8);
  // At 48 kHz 16-bit stereo a frame is 4 bytes, so the clamped length and lead-in are the largest
  // multiple of 4 below 2^32.
  CSFilePtr cs(open(wav, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu));
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->length, 0xFFFFFFFCu);
  EXPECT_EQ(cs->lead, 0xFFFFFFFCu);
}

TEST(CSFile, FailsWithoutASourceAndIgnoresNulls) {
  // A missing source gives no record, and the calls with null records after it must simply return.
  EXPECT_EQ(open("/nonexistent/x.wav", 0), nullptr);
  CSFilePut(nullptr, 100);
  CSFileSetOutput(nullptr, nullptr);
  CSFileClose(nullptr);
}

TEST(CSFile, CommandLine) {
  char line[] = "/L250 /P /R22050 /S-3 in.wav";
  int32_t quality = 0, p = 0, rate = 0, start = 0;
  // The switches set quality 250, p 1, rate 22050 and start -3; outputs not wanted are passed as
  // null.
  EXPECT_EQ(CSFileCommandline(line, &quality, &p, &rate, nullptr, nullptr, &start, nullptr, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(quality, 250);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(start, -3);
  char bare[] = "in.wav";
  // The bare line still writes the outputs: quality falls back to 104 and p goes back to 0 from
  // the 1 left by the previous call.
  EXPECT_EQ(CSFileCommandline(bare, &quality, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(quality, 104);
  EXPECT_EQ(p, 0);
}

}  // namespace
