// Movies with sound: WAV -> vexil encode -> vexil decode -> identical PCM for every sample format and
// coding, the fixtures' real WAV files, the frame shares, chunk layouts, and the WAV reader's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "support/testkit.h"
#include "support/wav_image.h"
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
                                 std::vector<uint8_t>* movie = nullptr, int32_t quality = -1, bool pad = true) {
  const std::string raw = dir.path("in.rawb"), vxl = dir.path("m.vxl"), out = dir.path("out.rawb");
  EXPECT_TRUE(synth_write_rawb(raw, SYNTH_STILL, 16, 8, frames, static_cast<int32_t>(100000 / fps), 5));
  EncodeOptions opt;
  opt.sound_coding = coding;
  opt.sound_quality = quality;
  opt.sound_pad = pad;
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

// What a movie of frames at fps keeps of a sound: all of it, followed by silence up to the movie's end.
WavSound padded(WavSound s, uint32_t frames, uint32_t fps) {
  const uint64_t bytes = EncodeSoundMovieBytes(s.rate, s.frame_bytes(), 100000 / fps, frames);
  if (bytes > s.pcm.size()) s.pcm.resize(bytes, s.bits == 8 ? 0x80 : 0);
  return s;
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
        expect_same(padded(in, 40, 15), out[0], what);
      }
}

TEST(EncodeSound, SeveralTracksOfDifferentFormats) {
  testkit::ScratchDir dir;
  const std::vector<WavSound> in = {noise(8000, 1, 8, 4000, 1), noise(22050, 2, 16, 9000, 2), noise(5, 1, 16, 3, 3)};
  const std::vector<WavSound> out = round_trip(dir, in, SoundCoding::delta, 10, 10);
  ASSERT_EQ(out.size(), 3u);
  for (size_t k = 0; k < in.size(); ++k) expect_same(padded(in[k], 10, 10), out[k], "track " + std::to_string(k));
}

TEST(EncodeSound, OneSampleFrameChunksDecode) {
  // 10 Hz sound at 10 frames per second: after frame 0 every chunk holds a single sample frame and so
  // no deltas.
  testkit::ScratchDir dir;
  for (uint32_t bits : {8u, 16u})
    for (uint32_t channels : {1u, 2u}) {
      const WavSound in = noise(10, channels, bits, 30, 9);
      const std::vector<WavSound> out = round_trip(dir, {in}, SoundCoding::delta, 30, 10);
      expect_same(padded(in, 30, 10), out[0], std::to_string(bits) + "/" + std::to_string(channels));
    }
}

TEST(EncodeSound, RawChunksHoldExactlyTheirShare) {
  // 8-bit mono at 7 Hz (2 s), 3 frames per second: frame 0 carries a second ahead, later frames a
  // third of a second each. Padded, a longer movie's sound goes on in silence to its end (the last
  // second of frames carries nothing: that sound went out ahead); unpadded it stops with the sound.
  // No chunk may carry padding of its own.
  const struct {
    uint32_t frames;
    bool pad;
    std::vector<uint32_t> shares;
  } cases[] = {
      {6, true, {10, 2, 2, 0, 0, 0}},
      {9, true, {10, 2, 2, 3, 2, 2, 0, 0, 0}},
      {9, false, {10, 2, 2, 0, 0, 0, 0, 0, 0}},
  };
  testkit::ScratchDir dir;
  const WavSound in = noise(7, 1, 8, 14, 4);
  for (const auto& c : cases) {
    std::vector<uint8_t> movie;
    const std::vector<WavSound> out = round_trip(dir, {in}, SoundCoding::raw, c.frames, 3, &movie, -1, c.pad);
    const uint32_t entries = u32(movie, 12);
    size_t at = 104 + 5 * entries + u32(movie, 52);
    std::vector<uint32_t> shares(c.frames);
    for (uint32_t f = 0; f < c.frames; ++f) {
      const uint8_t type = movie[104 + 4 * entries + f];
      size_t chunk = at + ((type & 1) ? 4u * movie[at] : 0);
      if (type & 2) shares[f] = u32(movie, chunk) - 4;
      at += u32(movie, 104 + 4 * f) & ~3u;
    }
    EXPECT_EQ(shares, c.shares) << c.frames << " frames" << (c.pad ? "" : ", unpadded");
    ASSERT_EQ(out.size(), 1u);
    expect_same(c.pad ? padded(in, c.frames, 3) : in, out[0], c.pad ? "padded" : "unpadded");
  }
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
    uint32_t b = 0, e = 0;
    EncodeSoundShare(c.rate, 1, 1000000, c.period_units, kEncodeSoundLeadUnits, c.frames, c.frame, &b, &e);
    EXPECT_EQ(b, c.begin) << c.rate << " frame " << c.frame;
    EXPECT_EQ(e, c.end) << c.rate << " frame " << c.frame;
  }
  // Shares end with the sound.
  uint32_t b = 0, e = 0;
  EncodeSoundShare(8000, 4, 4 * 1000, 10000, kEncodeSoundLeadUnits, 100, 0, &b, &e);
  EXPECT_EQ(b, 0u);
  EXPECT_EQ(e, 4u * 1000);
  EncodeSoundShare(8000, 4, 4 * 1000, 10000, kEncodeSoundLeadUnits, 100, 1, &b, &e);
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
      expect_same(padded(in, seconds_x10, 10), out[0], name);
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
    testkit::WavShape w;
    w.tag = tag;
    w.channels = channels;
    w.rate = rate;
    w.bits = bits;
    w.data_chunk = data;
    w.stated_data = 1000000;  // longer than the file: cut to it
    return testkit::wav_image(w, {1, 2, 3, 4, 5});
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

// A chord with a slow sweep, as 16-bit samples.
WavSound tones(uint32_t rate, uint32_t channels, uint32_t frames) {
  WavSound s;
  s.rate = rate;
  s.channels = channels;
  s.bits = 16;
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      const double t = double(i) / rate;
      const double v = 9000 * std::sin(2 * 3.14159265358979 * (330 + 110 * c) * t) +
                       5000 * std::sin(2 * 3.14159265358979 * (900 + 400 * t) * t);
      const int16_t x = int16_t(std::lround(v));
      s.pcm.push_back(uint8_t(x));
      s.pcm.push_back(uint8_t(uint16_t(x) >> 8));
    }
  return s;
}

double snr_db(const WavSound& a, const WavSound& b) {
  double sig = 0, err = 0;
  for (size_t i = 0; i + 1 < a.pcm.size() && i + 1 < b.pcm.size(); i += 2) {
    const double x = int16_t(a.pcm[i] | a.pcm[i + 1] << 8), y = int16_t(b.pcm[i] | b.pcm[i + 1] << 8);
    sig += x * x;
    err += (x - y) * (x - y);
  }
  return 10 * std::log10(sig / std::max(err, 1e-9));
}

TEST(EncodeSound, TransformCodingRoundTripsCloseToTheInput) {
  testkit::ScratchDir dir;
  for (uint32_t quality : {104u, 150u, 204u})
    for (uint32_t channels : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "quality " << quality << ", " << channels << " ch");
      const WavSound in = tones(22050, channels, 22050 * 2);
      std::vector<uint8_t> movie;
      const std::vector<WavSound> out = round_trip(dir, {in}, SoundCoding::transform, 30, 15, &movie, int32_t(quality));
      // The track says which transform it is.
      const uint32_t format = u32(movie, 72);
      EXPECT_EQ(format >> 26 & 3, quality < 200 ? 1u : 2u);
      EXPECT_EQ(format >> 29 & 7, 6u | 1u);  // 16-bit, present, compressed
      ASSERT_EQ(out[0].channels, channels);
      // Whole blocks: at least all the sound, at most one block more.
      EXPECT_GE(out[0].pcm.size(), in.pcm.size());
      EXPECT_LE(out[0].pcm.size(), in.pcm.size() + 2 * 1024 * channels);
      EXPECT_GT(snr_db(in, out[0]), quality % 100 == 4 ? 12.0 : 6.0);
    }
}

TEST(EncodeSound, TransformAskedOfEightBitSoundGivesTheDifferentialCoding) {
  testkit::ScratchDir dir;
  const WavSound in = noise(22050, 1, 8, 22050, 3);
  std::vector<uint8_t> movie;
  const std::vector<WavSound> out = round_trip(dir, {in}, SoundCoding::transform, 16, 15, &movie, 104);
  EXPECT_EQ(u32(movie, 72) >> 26 & 3, 0u);
  expect_same(padded(in, 16, 15), out[0], "8-bit at quality 104 (level 4: lossless)");
}

TEST(EncodeSound, AnySoundInputBecomesATrack) {
  // The sound track of a movie, and a list of WAV files, as the sound of a new movie.
  testkit::ScratchDir dir;
  const WavSound a = noise(11025, 2, 16, 11025, 4), b = noise(11025, 2, 16, 5000, 5);
  std::string error;
  ASSERT_TRUE(WavWrite(dir.path("a.wav"), a, &error));
  ASSERT_TRUE(WavWrite(dir.path("b.wav"), b, &error));
  const std::string list = dir.path("a.wav") + "\n" + dir.path("b.wav") + "\n";
  ASSERT_TRUE(testkit::write_file(dir.path("ab.lst"), std::vector<uint8_t>(list.begin(), list.end())));
  const std::string raw = dir.path("in.rawb");
  ASSERT_TRUE(synth_write_rawb(raw, SYNTH_STILL, 16, 8, 30, 10000, 5));
  EncodeOptions opt;
  opt.sound_coding = SoundCoding::delta;
  opt.sound = {dir.path("ab.lst")};
  ASSERT_TRUE(EncodeMovie(raw, dir.path("first.vxl"), opt, nullptr, &error)) << error;
  opt.sound = {dir.path("first.vxl")};
  opt.sound_coding = SoundCoding::raw;
  ASSERT_TRUE(EncodeMovie(raw, dir.path("second.vxl"), opt, nullptr, &error)) << error;
  DecodeReport report;
  ASSERT_TRUE(DecodeMovie(dir.path("second.vxl"), dir.path("out.rawb"), DecodeOptions(), &report, &error)) << error;
  WavSound got;
  ASSERT_TRUE(WavRead(DecodeTrackPath(dir.path("out.rawb"), 0), &got, &error)) << error;
  // The first movie's sound lasts as long as its frames: the list, then silence.
  WavSound want = a;
  want.pcm.insert(want.pcm.end(), b.pcm.begin(), b.pcm.end());
  want.pcm.resize(3 * 11025 * 4, 0);
  expect_same(want, got, "list -> movie -> movie");
  // Something that is no sound is refused with the sound input's reason.
  opt.sound = {raw};
  EXPECT_FALSE(EncodeMovie(raw, dir.path("third.vxl"), opt, nullptr, &error));
  EXPECT_NE(error.find("Error opening the audio input file."), std::string::npos) << error;
}

}  // namespace
