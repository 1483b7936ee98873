// Movies with sound: WAV -> vexil encode -> vexil decode -> identical PCM for every sample format and
// coding, the fixtures' real WAV files, the frame shares, chunk layouts, and the WAV reader's checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "support/testkit.h"
#include "tools/vexil/decode_movie.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/encode_sound.h"
#include "tools/vexil/synth.h"
#include "tools/vexil/wav.h"

namespace {

uint32_t u32(const std::vector<uint8_t>& f, size_t at) { return load_le32(f.data() + at); }

WavSound noise(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t frames, uint32_t seed) {
  WavSound s;
  s.rate = rate;
  s.channels = channels;
  s.bits = bits;
  std::mt19937 rng(seed);
  // A wandering signal with occasional jumps, so deltas are both small and large.
  uint32_t v = 0;
  for (uint32_t i = 0; i < frames * s.frame_bytes(); ++i) {
    v += (rng() % 16 == 0) ? rng() : rng() % 9;
    s.pcm.push_back(static_cast<uint8_t>(v));
  }
  return s;
}

// Encodes a movie of `frames` frames at `fps` with the given WAV files and decodes it again; returns the
// decoded tracks.
std::vector<WavSound> round_trip(const testkit::ScratchDir& dir, const std::vector<WavSound>& sounds,
                                 SoundCoding coding, uint32_t frames, uint32_t fps,
                                 std::vector<uint8_t>* movie = nullptr) {
  const std::string raw = dir.path("in.rawb"), vxl = dir.path("m.vxl"), out = dir.path("out.rawb");
  EXPECT_TRUE(synth_write_rawb(raw, SYNTH_STILL, 16, 8, frames, static_cast<int32_t>(100000 / fps), 5));
  EncodeOptions opt;
  opt.sound_coding = coding;
  std::string error;
  for (size_t k = 0; k < sounds.size(); ++k) {
    opt.sound.push_back(dir.path("in" + std::to_string(k) + ".wav"));
    EXPECT_TRUE(WavWrite(opt.sound.back(), sounds[k], &error)) << error;
  }
  EXPECT_TRUE(EncodeMovie(raw, vxl, opt, nullptr, &error)) << error;
  if (movie) *movie = testkit::read_file(vxl);
  DecodeReport report;
  EXPECT_TRUE(DecodeMovie(vxl, out, DecodeOptions(), &report, &error)) << error;
  EXPECT_EQ(report.sound_tracks, sounds.size());
  std::vector<WavSound> got(sounds.size());
  for (size_t k = 0; k < sounds.size(); ++k)
    EXPECT_TRUE(WavRead(DecodeTrackPath(out, static_cast<uint32_t>(k)), &got[k], &error)) << error;
  return got;
}

// The fixtures folder: VEXIL_FIXTURES from the environment when set (a worktree that does not sit beside
// the shared folder), else the build's default.
std::string fixtures_wav() {
  const char* env = std::getenv("VEXIL_FIXTURES");
  return std::string(env && *env ? env : VEXIL_FIXTURES_DIR) + "/wav/";
}

void expect_same(const WavSound& a, const WavSound& b, const std::string& what) {
  EXPECT_EQ(a.rate, b.rate) << what;
  EXPECT_EQ(a.channels, b.channels) << what;
  EXPECT_EQ(a.bits, b.bits) << what;
  EXPECT_EQ(a.pcm.size(), b.pcm.size()) << what;
  EXPECT_TRUE(a.pcm == b.pcm) << what;
}

TEST(EncodeSound, RoundTripsEveryFormatAndCoding) {
  testkit::ScratchDir dir;
  for (uint32_t bits : {8u, 16u})
    for (uint32_t channels : {1u, 2u})
      for (SoundCoding coding : {SoundCoding::raw, SoundCoding::delta}) {
        const std::string what = std::to_string(bits) + "-bit " + std::to_string(channels) + " channel(s) " +
                                 (coding == SoundCoding::raw ? "raw" : "delta");
        // 11025 Hz at 15 frames per second: frame 0 carries 1.07 s, later frames 735 sample frames
        // each; the sound ends inside frame 20.
        const WavSound in = noise(11025, channels, bits, 26000, bits * 10 + channels);
        const std::vector<WavSound> out = round_trip(dir, {in}, coding, 40, 15);
        ASSERT_EQ(out.size(), 1u);
        expect_same(in, out[0], what);
      }
}

TEST(EncodeSound, SeveralTracksOfDifferentFormats) {
  testkit::ScratchDir dir;
  const std::vector<WavSound> in = {noise(8000, 1, 8, 4000, 1), noise(22050, 2, 16, 9000, 2), noise(5, 1, 16, 3, 3)};
  const std::vector<WavSound> out = round_trip(dir, in, SoundCoding::delta, 10, 10);
  ASSERT_EQ(out.size(), 3u);
  for (size_t k = 0; k < in.size(); ++k) expect_same(in[k], out[k], "track " + std::to_string(k));
}

TEST(EncodeSound, OneSampleFrameChunksDecode) {
  // 10 Hz sound at 10 frames per second: after frame 0 every chunk holds a single sample frame and so
  // no deltas.
  testkit::ScratchDir dir;
  for (uint32_t bits : {8u, 16u})
    for (uint32_t channels : {1u, 2u}) {
      const WavSound in = noise(10, channels, bits, 30, 9);
      const std::vector<WavSound> out = round_trip(dir, {in}, SoundCoding::delta, 30, 10);
      expect_same(in, out[0], std::to_string(bits) + "/" + std::to_string(channels));
    }
}

TEST(EncodeSound, RawChunksHoldExactlyTheirShare) {
  // 8-bit mono at 7 Hz, 3 frames per second, 6 frames: shares of 10 (a second ahead), 2 and 2 bytes,
  // then the sound has ended; none may carry padding.
  testkit::ScratchDir dir;
  const WavSound in = noise(7, 1, 8, 14, 4);
  std::vector<uint8_t> movie;
  round_trip(dir, {in}, SoundCoding::raw, 6, 3, &movie);
  const uint32_t entries = u32(movie, 12);
  size_t at = 104 + 5 * entries + u32(movie, 52);
  uint32_t shares[6] = {};
  for (uint32_t f = 0; f < 6; ++f) {
    const uint8_t type = movie[104 + 4 * entries + f];
    size_t chunk = at + ((type & 1) ? 4u * movie[at] : 0);
    if (type & 2) shares[f] = u32(movie, chunk) - 4;
    at += u32(movie, 104 + 4 * f) & ~3u;
  }
  const uint32_t expected[6] = {10, 2, 2, 0, 0, 0};
  for (uint32_t f = 0; f < 6; ++f) EXPECT_EQ(shares[f], expected[f]) << "frame " << f;
}

TEST(EncodeSound, SharesFollowTheFramesTimesASecondAhead) {
  const struct {
    uint32_t rate, period_units, frames, frame, begin, end;
  } cases[] = {
      {8000, 10000, 100, 0, 0, 8800},         // 10 frames per second: frame 0 carries 1.1 s
      {8000, 10000, 100, 3, 10400, 11200},    // frame 3 carries 1.3 s to 1.4 s
      {44100, 6667, 100, 1, 47041, 49981},    // 15 frames per second: sample starts rounded up
      {22050, 4000, 1000, 100, 110250, 111132},
      {8000, 10000, 5, 0, 0, 4000},           // a movie shorter than the lead: all in frame 0
      {8000, 10000, 5, 3, 4000, 4000},        // nothing past the movie's end
      {8000, 10000, 5, 7, 4000, 4000},        // frames past the movie carry nothing
  };
  for (const auto& c : cases) {
    WavSound s;
    s.rate = c.rate;
    s.channels = 1;
    s.bits = 8;
    s.pcm.resize(1000000);
    uint32_t b = 0, e = 0;
    EncodeSoundShare(s, c.period_units, kEncodeSoundLeadUnits, c.frames, c.frame, &b, &e);
    EXPECT_EQ(b, c.begin) << c.rate << " frame " << c.frame;
    EXPECT_EQ(e, c.end) << c.rate << " frame " << c.frame;
  }
  // Shares end with the sound.
  WavSound s;
  s.rate = 8000;
  s.channels = 2;
  s.bits = 16;
  s.pcm.resize(4 * 1000);
  uint32_t b = 0, e = 0;
  EncodeSoundShare(s, 10000, kEncodeSoundLeadUnits, 100, 0, &b, &e);
  EXPECT_EQ(b, 0u);
  EXPECT_EQ(e, 4u * 1000);
  EncodeSoundShare(s, 10000, kEncodeSoundLeadUnits, 100, 1, &b, &e);
  EXPECT_EQ(b, e);
}

TEST(EncodeSound, RealWavFilesRoundTrip) {
  const std::string dir_path = fixtures_wav();
  const char* const files[] = {"8bit_pcm.wav", "16bit_pcm.wav", "silence-22khz-mono-1s.wav",
                               "synthesis_sine_8_44800_1ch.wav"};
  testkit::ScratchDir dir;
  int found = 0;
  for (const char* name : files) {
    WavSound in;
    std::string error;
    if (!WavRead(dir_path + name, &in, &error)) continue;
    ++found;
    for (SoundCoding coding : {SoundCoding::raw, SoundCoding::delta}) {
      const uint32_t seconds_x10 = static_cast<uint32_t>(uint64_t(in.pcm.size()) * 10 / (in.rate * in.frame_bytes())) + 1;
      const std::vector<WavSound> out = round_trip(dir, {in}, coding, seconds_x10, 10);
      expect_same(in, out[0], name);
    }
  }
  if (found == 0) GTEST_SKIP() << "no WAV fixtures at " << dir_path;
}

TEST(EncodeSound, FixtureFormatsAreReadAsDescribed) {
  const std::string dir_path = fixtures_wav();
  const struct {
    const char* name;
    uint32_t rate, channels, bits, bytes;
  } cases[] = {
      {"8bit_pcm.wav", 8000, 2, 8, 1600},
      {"16bit_pcm.wav", 8000, 2, 16, 3200},
      {"silence-22khz-mono-1s.wav", 22050, 1, 16, 44064},  // an unknown chunk before the data
      {"synthesis_sine_8_44800_1ch.wav", 44800, 1, 8, 44800},
  };
  for (const auto& c : cases) {
    WavSound s;
    std::string error;
    if (!WavRead(dir_path + c.name, &s, &error)) GTEST_SKIP() << error;
    EXPECT_EQ(s.rate, c.rate) << c.name;
    EXPECT_EQ(s.channels, c.channels) << c.name;
    EXPECT_EQ(s.bits, c.bits) << c.name;
    EXPECT_EQ(s.pcm.size(), c.bytes) << c.name;
  }
}

TEST(EncodeSound, UnusableWavFilesAreRefused) {
  testkit::ScratchDir dir;
  auto wav = [](uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, bool data) {
    std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    testkit::put_u32(&f, 16);
    testkit::put_u16(&f, tag);
    testkit::put_u16(&f, channels);
    testkit::put_u32(&f, rate);
    testkit::put_u32(&f, rate * channels * bits / 8);
    testkit::put_u16(&f, channels * bits / 8);
    testkit::put_u16(&f, bits);
    if (data) {
      f.insert(f.end(), {'d', 'a', 't', 'a'});
      testkit::put_u32(&f, 1000000);  // longer than the file: cut to it
      f.insert(f.end(), {1, 2, 3, 4, 5});
    }
    return f;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    bool ok;
  } cases[] = {
      {"pcm, data cut to the file and whole frames", wav(1, 2, 8000, 16, true), true},
      {"compressed", wav(2, 1, 8000, 4, true), false},
      {"three channels", wav(1, 3, 8000, 8, true), false},
      {"24-bit", wav(1, 1, 8000, 24, true), false},
      {"rate too high", wav(1, 1, 0x1000000, 8, true), false},
      {"no data", wav(1, 1, 8000, 8, false), false},
      {"not riff", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
  };
  for (const auto& c : cases) {
    const std::string path = dir.path("t.wav");
    ASSERT_TRUE(testkit::write_file(path, c.file));
    WavSound s;
    std::string error;
    EXPECT_EQ(WavRead(path, &s, &error), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(s.pcm.size(), 4u) << c.what;
    } else {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
}

TEST(EncodeSound, MoviesWithSoundNeedAFrameRateAndAtMostSevenTracks) {
  testkit::ScratchDir dir;
  const std::string raw = dir.path("in.rawb"), wav = dir.path("s.wav");
  std::string error;
  ASSERT_TRUE(WavWrite(wav, noise(8000, 1, 8, 100, 1), &error));
  ASSERT_TRUE(synth_write_rawb(raw, SYNTH_STILL, 16, 8, 4, 10000, 5));
  EncodeOptions opt;
  opt.sound = {wav};
  opt.override_period = true;
  opt.frame_period = 0;
  EXPECT_FALSE(EncodeMovie(raw, dir.path("a.vxl"), opt, nullptr, &error));
  EXPECT_NE(error.find("frame rate"), std::string::npos) << error;
  opt = EncodeOptions();
  opt.sound.assign(8, wav);
  EXPECT_FALSE(EncodeMovie(raw, dir.path("b.vxl"), opt, nullptr, &error));
}

}  // namespace
