// Sound input on hand-made files and movies of our encoder: the open order and its messages, WAV
// validation, cuts, empty sources, Vexilor and Zarn tracks (with large chunks), lists, and the switches.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/sound/sfile.h"
#include "support/sox_inputs.h"
#include "support/testkit.h"
#include "support/wav_image.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/synth.h"
#include "tools/vexil/wav.h"
#include "zarn/zarn.h"

namespace {

using soundtest::read_all;

struct Closer {
  void operator()(SFILE* s) const { SFileClose(s); }
};
using SFilePtr = std::unique_ptr<SFILE, Closer>;

// Messages a handle sent, for checking texts and kinds.
std::vector<std::pair<std::string, int32_t>> g_messages;
// Returning 0 never asks the handle to stop.
uint8_t VEXIL_API record(const char* text, int32_t kind) {
  g_messages.push_back({text, kind});
  return 0;
}

// Clearing first lets last_error see only this open's messages. On a WAV file, negative start and
// end count as milliseconds like positive ones (−100, −300 reads the same as 100, 300). On movies,
// the Vexilor and Zarn tests use them as frame numbers.
SFILE* open_cut(const std::string& name, int32_t start, int32_t end, uint32_t track = 0, uint32_t rate = 0,
                uint32_t bits = 0, uint32_t channels = 0) {
  g_messages.clear();
  return SFileOpen(name.c_str(), rate, bits, channels, start, end, track, 0, 0, 0, record);
}

// The newest error text, or an empty string when no error was sent.
std::string last_error() {
  for (auto it = g_messages.rbegin(); it != g_messages.rend(); ++it)
    if (it->second == ZLT_MSG_ERROR) return it->first;
  return "";
}

// A WAV file image of PCM data with a format chunk of fmt_size bytes, optionally after an odd-sized
// chunk.
std::vector<uint8_t> wav_image(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits,
                               const std::vector<uint8_t>& data, uint32_t fmt_size = 16, bool odd_chunk_first = false) {
  testkit::WavShape w;
  w.tag = tag;
  w.channels = channels;
  w.rate = rate;
  w.bits = bits;
  w.fmt_size = fmt_size;
  w.odd_chunk_first = odd_chunk_first;
  return testkit::wav_image(w, data);
}

// Deterministic pseudo-random bytes for a seed, so equal seeds give equal data.
std::vector<uint8_t> ramp(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

TEST(SFile, OpensWavWithOrWithoutItsExtensionAndSaysWhenNothingOpens) {
  testkit::ScratchDir dir;
  const std::vector<uint8_t> pcm = ramp(800, 1);
  ASSERT_TRUE(testkit::write_file(dir.path("speech.wav"), wav_image(1, 1, 8000, 8, pcm)));
  for (const char* name : {"speech", "speech.wav"}) {
    SFilePtr s(open_cut(dir.path(name), 0, 0));
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(read_all(s.get()), pcm);
    // Opened without the extension, the handle still reports the full .wav path.
    EXPECT_EQ(std::string(s->name), dir.path("speech.wav"));
  }
  EXPECT_FALSE(open_cut(dir.path("missing"), 0, 0));
  EXPECT_EQ(last_error(), "Error opening the audio input file.");
  // A name the handle cannot keep is refused, not cut.
  EXPECT_FALSE(open_cut(dir.path(std::string(200, 'a') + ".wav"), 0, 0));
  EXPECT_EQ(last_error(), "Error opening the audio input file.");
  EXPECT_FALSE(SFileOpen(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
}

TEST(SFile, WavFormatsAreCheckedBeforeTheyAreRead) {
  testkit::ScratchDir dir;
  const std::vector<uint8_t> pcm = ramp(1000, 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    bool readable;
  } cases[] = {
      {"plain", wav_image(1, 2, 11025, 16, pcm), true},
      {"chunk of odd size before the format", wav_image(1, 1, 8000, 8, pcm, 16, true), true},
      {"format chunk of 18 bytes", wav_image(1, 1, 8000, 16, pcm, 18), true},
      {"extensible PCM", wav_image(0xFFFE, 2, 22050, 16, pcm, 40), true},
      {"compressed", wav_image(2, 1, 8000, 16, pcm), false},
      {"rate 0", wav_image(1, 1, 0, 16, pcm), false},
      {"no channels", wav_image(1, 0, 8000, 16, pcm), false},
      {"three channels", wav_image(1, 3, 8000, 16, pcm), false},
      {"12-bit", wav_image(1, 1, 8000, 12, pcm), false},
      {"format chunk of 14 bytes", wav_image(1, 1, 8000, 16, pcm, 14), false},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string path = dir.path("f" + std::to_string(++i) + ".wav");
    ASSERT_TRUE(testkit::write_file(path, c.image));
    SFilePtr s(open_cut(path, 0, 0));
    EXPECT_EQ(bool(s), c.readable) << c.what;
    if (s) {
      // The source is cut to whole blocks; 1000 bytes of 16-bit stereo (block 4) stays 1000, and
      // 8-bit mono keeps every byte.
      EXPECT_EQ(read_all(s.get()), std::vector<uint8_t>(pcm.begin(), pcm.end() - pcm.size() % s->block)) << c.what;
    } else {
      EXPECT_EQ(last_error(), "Error opening the audio input file.") << c.what;
    }
  }
  // A data chunk longer than the file is cut to the file.
  std::vector<uint8_t> image = wav_image(1, 1, 8000, 8, pcm);
  // The data size sits in the 4 bytes before the samples; setting its two low bytes to 0xFF claims
  // at least 65535 bytes, far more than the file holds.
  image[image.size() - pcm.size() - 4] = 0xFF;
  image[image.size() - pcm.size() - 3] = 0xFF;
  ASSERT_TRUE(testkit::write_file(dir.path("long.wav"), image));
  SFilePtr s(open_cut(dir.path("long.wav"), 0, 0));
  ASSERT_TRUE(s);
  EXPECT_EQ(read_all(s.get()), pcm);
}

// At 8000 Hz 16-bit mono, a millisecond is 16 bytes, so 100 ms is 1600. An end before the start
// reads to the end of the file (300, 100 reads from 4800 on). 999 ms leaves 16 bytes, and 1000 ms
// or more leaves nothing.
TEST(SFile, CutsByMillisecondsOnFiles) {
  testkit::ScratchDir dir;
  const std::vector<uint8_t> pcm = ramp(16000, 3);  // one second of 8000 Hz 16-bit mono
  ASSERT_TRUE(testkit::write_file(dir.path("a.wav"), wav_image(1, 1, 8000, 16, pcm)));
  struct Case {
    int32_t start, end;
    size_t from, count;
  } cases[] = {
      {0, 0, 0, 16000},     {100, 0, 1600, 14400},   {100, 300, 1600, 3200}, {-100, -300, 1600, 3200},
      {0, 250, 0, 4000},    {300, 100, 4800, 11200}, {999, 0, 15984, 16},    {1000, 0, 0, 0},
      {2000, 0, 0, 0},      {2000, 3000, 0, 0},
  };
  for (const Case& c : cases) {
    SFilePtr s(open_cut(dir.path("a.wav"), c.start, c.end));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->total_bytes, c.count) << c.start << " " << c.end;
    EXPECT_EQ(read_all(s.get()), std::vector<uint8_t>(pcm.begin() + c.from, pcm.begin() + c.from + c.count))
        << c.start << " " << c.end;
  }
}

// Empty sources are at their end from the start and still send one "100%" line of the first kind.
TEST(SFile, EmptySourcesEndAtOnceAndReportProgressWithoutDividingByZero) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(testkit::write_file(dir.path("empty.raw"), {}));
  ASSERT_TRUE(testkit::write_file(dir.path("empty.wav"), wav_image(1, 2, 22050, 16, {})));
  for (const char* name : {"empty.raw", "empty.wav"}) {
    g_messages.clear();
    SFilePtr s(SFileOpen(dir.path(name).c_str(), 0, 0, 0, 0, 0, 0, std::string(name) == "empty.raw" ? 22050 * 8 + 3 : 0,
                         0, 0, record));
    ASSERT_TRUE(s) << name;
    EXPECT_TRUE(s->at_end);
    uint8_t buf[64];
    EXPECT_EQ(SFileGet(s.get(), buf, 64), 0u);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.back().first, "Processing sound data (100%)...");
    EXPECT_EQ(g_messages.back().second, ZLT_MSG_FIRST);
  }
  // Progress: the first line is of the first kind, later ones plain, the percentage rising.
  ASSERT_TRUE(testkit::write_file(dir.path("p.wav"), wav_image(1, 1, 8000, 8, ramp(1000, 4))));
  SFilePtr s(open_cut(dir.path("p.wav"), 0, 0));
  uint8_t buf[250];
  // Each call reports the share delivered before it: call k gives 250 × (k − 1) / 1000, so 0 %, 25
  // %, 50 %, 75 % and, on the fifth call that finds the end, 100 %.
  for (int i = 0; i < 5; ++i) SFileGet(s.get(), buf, sizeof buf);
  ASSERT_EQ(g_messages.size(), 5u);
  EXPECT_EQ(g_messages[0].first, "Processing sound data (0%)...");
  EXPECT_EQ(g_messages[0].second, ZLT_MSG_FIRST);
  EXPECT_EQ(g_messages[2].first, "Processing sound data (50%)...");
  EXPECT_EQ(g_messages[4].first, "Processing sound data (100%)...");
  EXPECT_EQ(g_messages[4].second, ZLT_MSG_PROGRESS);
}

TEST(SFile, RawFormatsAreChecked) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(testkit::write_file(dir.path("r.pcm"), ramp(100, 5)));
  // Rate 0 (with any sample format) is no raw format.
  for (uint32_t raw : {1u, 2u, 3u, 4u}) {
    EXPECT_FALSE(SFileOpen(dir.path("r.pcm").c_str(), 0, 0, 0, 0, 0, 0, raw, 0, 0, nullptr)) << raw;
  }
  // An offset past the end is clipped to the last byte.
  SFilePtr s(SFileOpen(dir.path("r.pcm").c_str(), 0, 0, 0, 0, 0, 0, 8000 * 8, 5000, 0, nullptr));
  ASSERT_TRUE(s);
  EXPECT_EQ(read_all(s.get()).size(), 1u);
  SFilePtr high(SFileOpen(dir.path("r.pcm").c_str(), 0, 0, 0, 0, 0, 0, 8000 * 8, 0, 1, nullptr));
  ASSERT_TRUE(high);
  EXPECT_EQ(read_all(high.get()).size(), 1u);
}

// ---- Vexilor movies ----

// Compares PCM without printing it all.
void expect_pcm(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  EXPECT_EQ(got.size(), want.size());
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  EXPECT_EQ(i, std::min(got.size(), want.size())) << "first difference at byte " << i;
}

WavSound noise_sound(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t frames, uint32_t seed) {
  WavSound s;
  s.rate = rate;
  s.channels = channels;
  s.bits = bits;
  s.pcm = ramp(size_t(frames) * s.frame_bytes(), seed);
  return s;
}

// Encodes a still movie of frames at fps with the sounds as tracks.
std::string make_movie(const testkit::ScratchDir& dir, const std::string& name, uint32_t frames, uint32_t fps,
                       const std::vector<WavSound>& sounds, SoundCoding coding, uint32_t lead_ms = 1000) {
  const std::string raw = dir.path(name + ".rawb"), vxl = dir.path(name + ".vxl");
  EXPECT_TRUE(synth_write_rawb(raw, SYNTH_STILL, 16, 8, frames, int32_t(100000 / fps), 5));
  EncodeOptions opt;
  opt.sound_coding = coding;
  opt.sound_lead_units = lead_ms * 100;
  opt.sound_pad = false;  // the track ends with the sound, as files of other writers may
  std::string error;
  for (size_t k = 0; k < sounds.size(); ++k) {
    opt.sound.push_back(dir.path(name + std::to_string(k) + ".wav"));
    EXPECT_TRUE(WavWrite(opt.sound.back(), sounds[k], &error)) << error;
  }
  EXPECT_TRUE(EncodeMovie(raw, vxl, opt, nullptr, &error)) << error;
  return vxl;
}

// The sound a movie of frames at fps keeps of pcm: up to the end of its last frame.
std::vector<uint8_t> movie_part(const WavSound& s, uint32_t frames, uint32_t fps, uint64_t from_ms = 0,
                                uint64_t to_ms = UINT64_MAX) {
  const uint64_t bps = uint64_t(s.rate) * s.frame_bytes();
  const uint64_t period = 100000 / fps;
  // For example, 40 frames at 15 fps: period 6666 gives 266640 units. At 11025 Hz 16-bit stereo
  // (44100 bytes a second), that is 117588 bytes, already whole frames, before the cap by the
  // sound's own length.
  uint64_t end = uint64_t(frames) * period * bps / 100000;
  end -= end % s.frame_bytes();
  end = std::min<uint64_t>(end, s.pcm.size());
  uint64_t begin = bps * from_ms / 1000;
  begin -= begin % s.frame_bytes();
  // The cut's length counts from its start.
  if (to_ms != UINT64_MAX) end = std::min<uint64_t>(end, begin + (bps * (to_ms - from_ms) / 1000) / s.frame_bytes() * s.frame_bytes());
  return std::vector<uint8_t>(s.pcm.begin() + begin, s.pcm.begin() + end);
}

TEST(SFile, VexilorTracksGiveTheirSoundInEveryCoding) {
  testkit::ScratchDir dir;
  int i = 0;
  // 2 codings × 2 channel counts × 2 sizes × 2 lengths give 16 movies, each with its own seed.
  for (SoundCoding coding : {SoundCoding::raw, SoundCoding::delta})
    for (uint32_t channels : {1u, 2u})
      for (uint32_t bits : {8u, 16u})
        for (uint32_t seconds_x10 : {15u, 40u}) {  // sound shorter and longer than the movie
          SCOPED_TRACE(testing::Message() << channels << " ch " << bits << " bit, " << seconds_x10 << " tenths");
          const WavSound in = noise_sound(11025, channels, bits, 11025 * seconds_x10 / 10, ++i);
          const std::string movie = make_movie(dir, "m" + std::to_string(i), 40, 15, {in}, coding);
          SFilePtr s(open_cut(movie, 0, 0));
          ASSERT_TRUE(s);
          EXPECT_STREQ(s->display_name, "Vexilor");
          expect_pcm(read_all(s.get()), movie_part(in, 40, 15));
          // Frames 1 to 30 of 15 per second: the first two seconds; frames 11 to 20: 666 to 1333 ms.
          SFilePtr cut(open_cut(movie, -1, -30));
          expect_pcm(read_all(cut.get()), movie_part(in, 40, 15, 0, 1999));
          SFilePtr mid(open_cut(movie, -11, -20));
          expect_pcm(read_all(mid.get()), movie_part(in, 40, 15, 666, 1333));
        }
}

TEST(SFile, VexilorTrackChoiceAndItsMessages) {
  testkit::ScratchDir dir;
  const WavSound a = noise_sound(8000, 1, 8, 16000, 1), b = noise_sound(22050, 2, 16, 44100, 2);
  const std::string two = make_movie(dir, "two", 20, 10, {a, b}, SoundCoding::delta);
  // Tracks 0 and 1 both give the first sound; track 2 gives the second.
  for (uint32_t track : {0u, 1u, 2u}) {
    SFilePtr s(open_cut(two, 0, 0, track));
    ASSERT_TRUE(s) << track;
    EXPECT_EQ(s->rate, track == 2 ? 22050u : 8000u);
    expect_pcm(read_all(s.get()), movie_part(track == 2 ? b : a, 20, 10));
  }
  for (uint32_t track : {3u, 7u, 100u}) {
    EXPECT_FALSE(open_cut(two, 0, 0, track));
    EXPECT_EQ(last_error(), "No sound found in the specified Vexilor track.");
  }
  const std::string silent = make_movie(dir, "silent", 5, 10, {}, SoundCoding::raw);
  EXPECT_FALSE(open_cut(silent, 0, 0));
  EXPECT_EQ(last_error(), "No sound found in the Vexilor file.");
  // Found by the name without its extension when no WAV file of that name exists.
  SFilePtr bare(open_cut(dir.path("two"), 0, 0));
  ASSERT_TRUE(bare);
  EXPECT_STREQ(bare->display_name, "Vexilor");
}

TEST(SFile, VexilorChunksLargerThanTwoSecondsAndRawTracksCountByTheFramePeriod) {
  testkit::ScratchDir dir;
  // One frame per second with a 3-second lead: frame 0 carries 4 seconds of 44.1 kHz stereo.
  const WavSound in = noise_sound(44100, 2, 16, 44100 * 5, 7);
  for (SoundCoding coding : {SoundCoding::raw, SoundCoding::delta}) {
    const std::string movie = make_movie(dir, coding == SoundCoding::raw ? "big_raw" : "big_delta", 6, 1, {in}, coding, 3000);
    SFilePtr s(open_cut(movie, 0, 0));
    ASSERT_TRUE(s);
    // Six frames of one second: the whole five seconds (a raw track's count is not frames x rate).
    EXPECT_EQ(s->total_bytes, 6u * 44100 * 4);
    expect_pcm(read_all(s.get(), 100000), in.pcm);
    SFileReset(s.get());
    // 4 × 1001 bytes keeps each request a whole number of 4-byte frames.
    expect_pcm(read_all(s.get(), 4 * 1001), in.pcm);
  }
}

// ---- Zarn movies, through a fake decoder ----

struct FakeZarn {
  // The frame the fake decoder is at and the sound track chosen, both read when sound is filled.
  uint32_t frame = 0;
  uint32_t track = 0;
};
// 8000 Hz 8-bit mono at 10 frames a second makes 800 bytes a frame.
constexpr uint32_t kZarnFrames = 12, kZarnFrameBytes = 800;  // 10 fps, 8000 Hz 8-bit mono
bool g_zarn_has_sound = true;

// A byte pattern per frame and position. Callers add 100 × track to the frame, so the two tracks
// differ.
uint8_t zarn_byte(uint32_t frame, uint32_t i) { return uint8_t(frame * 31 + i * 7); }

// Opening gives a decoder object only for names containing ".zrn". Stepping advances the frame and
// rewinding sets it back to 0. Each sound read fills at most one frame's 800 bytes.
const ZarnBackend kFakeZarn = {
    [](const char* name) -> void* { return std::strstr(name, ".zrn") ? new FakeZarn : nullptr; },
    [](PlatFile) -> void* { return nullptr; },
    [](void*, ZarnInfo* info) {
      info->width = info->height = 4;
      info->rate_num = 10;
      info->rate_den = 1;
      info->frame_count = kZarnFrames;
      info->track_count = g_zarn_has_sound ? 2 : 0;
    },
    [](void*) { return true; },
    [](void*, uint8_t*, int32_t, int32_t, bool) { return true; },
    [](void* m) { ++static_cast<FakeZarn*>(m)->frame; },
    [](void* m) { static_cast<FakeZarn*>(m)->frame = 0; },
    [](void* m, uint32_t track, ZarnSoundInfo* si) {
      // Only decoder tracks 0 and 1 exist; asking for track 2 in the test arrives here as 1, since
      // its first byte is zarn_byte(100, 0).
      if (!g_zarn_has_sound || track > 1) return false;
      static_cast<FakeZarn*>(m)->track = track;
      *si = ZarnSoundInfo{8000, 8, 1, kZarnFrameBytes};
      return true;
    },
    [](void* m, void* dest, uint32_t capacity) -> uint32_t {
      FakeZarn* z = static_cast<FakeZarn*>(m);
      const uint32_t n = std::min(capacity, kZarnFrameBytes);
      for (uint32_t i = 0; i < n; ++i) static_cast<uint8_t*>(dest)[i] = zarn_byte(z->frame + 100 * z->track, i);
      return n;
    },
    [](void* m) { delete static_cast<FakeZarn*>(m); },
};

// The bare name "clip" is found as clip.zrn. The backend is reset at the end so later tests see no
// fake decoder.
TEST(SFile, ZarnTracksThroughTheDecoder) {
  testkit::ScratchDir dir;
  ZarnSetBackend(&kFakeZarn);
  std::vector<uint8_t> whole;
  for (uint32_t f = 0; f < kZarnFrames; ++f)
    for (uint32_t i = 0; i < kZarnFrameBytes; ++i) whole.push_back(zarn_byte(f, i));
  g_zarn_has_sound = true;
  SFilePtr s(open_cut(dir.path("clip"), 0, 0));
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->display_name, "Zarn");
  EXPECT_EQ(std::string(s->name), dir.path("clip.zrn"));
  EXPECT_EQ(read_all(s.get()), whole);
  SFileReset(s.get());
  EXPECT_EQ(read_all(s.get(), 333), whole);
  // Frames 3 to 5 of 10 per second: 200 to 500 ms.
  SFilePtr cut(open_cut(dir.path("clip.zrn"), -3, -5));
  // Bytes 1600 to 4000 are frames 2 to 4 counted from 0, at 800 bytes each.
  EXPECT_EQ(read_all(cut.get()), std::vector<uint8_t>(whole.begin() + 1600, whole.begin() + 4000));
  SFilePtr second(open_cut(dir.path("clip.zrn"), 0, 0, 2));
  EXPECT_EQ(read_all(second.get())[0], zarn_byte(100, 0));
  g_zarn_has_sound = false;
  EXPECT_FALSE(open_cut(dir.path("clip.zrn"), 0, 0));
  EXPECT_EQ(last_error(), "No sound found in the Zarn file.");
  ZarnSetBackend(nullptr);
}

// ---- Lists ----

TEST(SFile, ListsPlayTheirMembersInTheFirstMembersFormat) {
  testkit::ScratchDir dir;
  const std::vector<uint8_t> a = ramp(1000, 10), b = ramp(600, 11);
  ASSERT_TRUE(testkit::write_file(dir.path("a.wav"), wav_image(1, 1, 8000, 8, a)));
  // b: 16-bit stereo at the same rate, converted to 8-bit mono.
  std::vector<uint8_t> b16;
  std::vector<uint8_t> b_as_a;
  for (size_t i = 0; i < b.size(); ++i) {
    // Both channels carry the same value, and v / 256 + 128 returns the original byte exactly, so
    // converting to 8-bit mono reproduces b.
    const int16_t v = int16_t((int32_t(b[i]) - 128) * 256);
    for (int c = 0; c < 2; ++c) b16.push_back(uint8_t(v)), b16.push_back(uint8_t(uint16_t(v) >> 8));
    b_as_a.push_back(b[i]);
  }
  ASSERT_TRUE(testkit::write_file(dir.path("b.wav"), wav_image(1, 2, 8000, 16, b16)));
  // Comment lines and blank lines are skipped. /L2 plays b twice, so the list is 1000 + 600 + 600
  // = 2200 bytes.
  const std::string list = "# two sounds\n" + dir.path("a.wav") + "\n\n" + dir.path("b.wav") + " /L2\n";
  ASSERT_TRUE(testkit::write_file(dir.path("l.lst"), std::vector<uint8_t>(list.begin(), list.end())));
  std::vector<uint8_t> want = a;
  want.insert(want.end(), b_as_a.begin(), b_as_a.end());
  want.insert(want.end(), b_as_a.begin(), b_as_a.end());
  SFilePtr s(open_cut(dir.path("l.lst"), 0, 0));
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->display_name, "List");
  EXPECT_EQ(s->bits, 8u);
  EXPECT_EQ(s->total_bytes, want.size());
  EXPECT_EQ(read_all(s.get(), 333), want);
  SFileReset(s.get());
  EXPECT_EQ(read_all(s.get(), 5000), want);
  // The list's own cut in milliseconds of its output: 200 ms = 1600 bytes, through the first member.
  SFilePtr cut(open_cut(dir.path("l.lst"), 200, 250));
  ASSERT_TRUE(cut);
  // At 8000 Hz 8-bit mono, a millisecond is 8 bytes, so 200 to 250 ms is bytes 1600 to 2000.
  EXPECT_EQ(read_all(cut.get()), std::vector<uint8_t>(want.begin() + 1600, want.begin() + 2000));
  SFileReset(cut.get());
  EXPECT_EQ(read_all(cut.get()), std::vector<uint8_t>(want.begin() + 1600, want.begin() + 2000));
  // Asked for 16-bit, the members are converted to that.
  SFilePtr wide(open_cut(dir.path("l.lst"), 0, 0, 0, 0, 16, 0));
  EXPECT_EQ(wide->bits, 16u);
  EXPECT_EQ(read_all(wide.get()).size(), 2 * want.size());
}

TEST(SFile, SequencesCountUpFromTheirFirstNumber) {
  testkit::ScratchDir dir;
  std::vector<uint8_t> want;
  for (int n = 6; n <= 10; ++n) {
    const std::vector<uint8_t> pcm = ramp(100 + n, n);
    ASSERT_TRUE(testkit::write_file(dir.path("s" + std::to_string(n) + ".wav"), wav_image(1, 1, 8000, 8, pcm)));
    if (n >= 7 && n <= 9) want.insert(want.end(), pcm.begin(), pcm.end());
  }
  // Numbers 7 to 9 fill the ?, giving s7, s8 and s9; s6 and s10 are left out.
  SFilePtr s(open_cut(dir.path("s?.wav*7-9"), 0, 0));
  ASSERT_TRUE(s);
  EXPECT_EQ(read_all(s.get()), want);
}

TEST(SFile, BrokenListsFailCleanly) {
  testkit::ScratchDir dir;
  const std::string self = dir.path("self.lst") + "\n";
  ASSERT_TRUE(testkit::write_file(dir.path("self.lst"), std::vector<uint8_t>(self.begin(), self.end())));
  // A list that names itself fails with the plain open error rather than recursing.
  EXPECT_FALSE(open_cut(dir.path("self.lst"), 0, 0));
  EXPECT_EQ(last_error(), "Error opening the audio input file.");
  const std::string empty = "# nothing\n\n";
  ASSERT_TRUE(testkit::write_file(dir.path("empty.lst"), std::vector<uint8_t>(empty.begin(), empty.end())));
  EXPECT_FALSE(open_cut(dir.path("empty.lst"), 0, 0));
  EXPECT_EQ(last_error(), "No files in the list file.");
  const std::string missing = dir.path("nowhere.wav") + "\n";
  ASSERT_TRUE(testkit::write_file(dir.path("missing.lst"), std::vector<uint8_t>(missing.begin(), missing.end())));
  EXPECT_FALSE(open_cut(dir.path("missing.lst"), 0, 0));
  EXPECT_EQ(last_error(), "Error opening the audio input file.");
}

// ---- Switches ----

TEST(SFile, CommandLineSwitches) {
  // SFileCommandLine returns how many switches it took and removes them from the line. It writes
  // rate, bits, channels, start, end, track, raw format and offset, with 0 for a switch not given;
  // the array starts uninitialised, so every value is written. By these cases, /Y and /D combine
  // as code + 8 × rate, and /Y1 without /D takes 11025.
  struct Case {
    const char* line;
    int32_t values[8];
    int32_t found;
    const char* left;
  } cases[] = {
      {"/R22050 /B8 /C1 /S-1 /E-30 /T2 in", {22050, 8, 1, -1, -30, 2, 0, 0}, 6, "in"},
      {"in /Y4 /D44100 /K100", {0, 0, 0, 0, 0, 0, 3 + 8 * 44100, 100}, 3, "in"},
      {"/Y1 in", {0, 0, 0, 0, 0, 0, 8 * 11025, 0}, 1, "in"},
      {"/Y5 /D8000 in", {0, 0, 0, 0, 0, 0, 4 + 8 * 8000, 0}, 2, "in"},
      {"/Y0 /K7 in", {0, 0, 0, 0, 0, 0, 0, 0}, 1, "/K7 in"},   // no raw format: /K stays
      {"/Y9 in", {0, 0, 0, 0, 0, 0, 9, 0}, 1, "in"},           // other values as they are
  };
  for (const Case& c : cases) {
    char line[128];
    std::strcpy(line, c.line);
    int32_t v[8];
    EXPECT_EQ(SFileCommandLine(line, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]), c.found) << c.line;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], c.values[i]) << c.line << " #" << i;
    std::string left(line);
    // Removed switches leave spaces behind, so the remaining text is trimmed before it is
    // compared.
    left.erase(0, left.find_first_not_of(' '));
    left.erase(left.find_last_not_of(' ') + 1);
    EXPECT_EQ(left, c.left) << c.line;
  }
  // Null pointers leave their switches in the line.
  char line[] = "/R8000 /B16 x";
  int32_t bits = 0;
  // Only /B is taken, because its pointer is the only one given.
  EXPECT_EQ(SFileCommandLine(line, nullptr, &bits, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(bits, 16);
  EXPECT_NE(std::strstr(line, "/R8000"), nullptr);
}

}  // namespace
