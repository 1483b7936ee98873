// QuickTime input against the fake platform: starting and the no-retry rule (also of this system's own
// binding, absent here), frame stepping and rates, the end of a track, pitches, the three sound header
// kinds, sound positioning and the messages; and the sound-header reader on damaged resources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/quicktime/qt_sound_piece.h"
#include "media/quicktime/quicktime.h"
#include "support/qt_fake.h"

namespace {

// Collects the text and kind of every message sent through record, in order; SetUp clears it so
// each test sees only its own messages.
std::vector<std::pair<std::string, int32_t>> g_messages;
// Returning 0 tells the caller to go on, so no message here ever asks for a stop.
uint8_t VEXIL_API record(const char* text, int32_t kind) {
  g_messages.emplace_back(text, kind);
  return 0;
}

// Each test starts from a cleared fake, an empty message list and a shut-down input with the fake
// platform installed. TearDown then shuts down again and checks that every movie, graphics world,
// handle and exporter the fake handed out was released.
class QuickTime : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_fake::clear();
    g_messages.clear();
    // Shutting down first resets any availability left by an earlier test, such as a remembered
    // failed start, so every test begins untried.
    ZLTQTShutdown();
    qt_platform_set(qt_fake::platform());
  }
  void TearDown() override {
    // Shutdown comes before the counters are read, so anything released only at shutdown is
    // counted as released.
    ZLTQTShutdown();
    qt_platform_set(nullptr);
    const qt_fake::State& s = qt_fake::state();
    EXPECT_EQ(0, s.open_movies);
    EXPECT_EQ(0, s.open_worlds);
    EXPECT_EQ(0, s.open_handles);
    EXPECT_EQ(0, s.open_exporters);
  }
};

// One video track of `frames` samples spaced `period` units apart, in a movie of `duration` units.
qt_fake::Movie frames_movie(int32_t frames, int32_t period, int32_t duration) {
  qt_fake::Movie m;
  m.duration = duration;
  m.tracks.push_back(qt_fake::video_track(frames, period));
  return m;
}

// The sample index the fake painted into the frame.
int32_t shown_sample(const QTFILE* q) {
  uint32_t v;
  std::memcpy(&v, q->pixels, 4);
  // Bits 16 to 23 of the first pixel as a host-order word; sample indexes above 255 would wrap.
  return static_cast<int32_t>((v >> 16) & 0xFF);
}

// Availability reads 2 after a failed start, 1 after a successful one and 0 after shutdown. A
// failed start is remembered, so neither the picture nor the sound side calls initialize again
// until ZLTQTShutdown clears it.
TEST_F(QuickTime, FailedStartIsNotRetriedUntilShutdown) {
  qt_fake::add_movie("a.mov", frames_movie(4, 10, 40));
  qt_fake::state().initialize_result = -2;
  EXPECT_EQ(nullptr, QTFileOpen("a.mov", 0, 0, nullptr));
  EXPECT_EQ(2, qt_availability());
  EXPECT_EQ(nullptr, QTSFileOpen("a.mov", 0, nullptr));
  // Two opens after the failure still made only the one initialize call.
  EXPECT_EQ(1, qt_fake::state().initialize_calls);
  EXPECT_EQ(0, ZLTQTShutdown());
  EXPECT_EQ(0, qt_availability());
  qt_fake::state().initialize_result = 0;
  QTFILE* q = QTFileOpen("a.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(2, qt_fake::state().initialize_calls);
  EXPECT_EQ(1, qt_availability());
  QTFileClose(q);
  // A failed entry into the movie toolbox is a failed start too.
  ZLTQTShutdown();
  // The start fails at the toolbox entry step here, even though initialize itself succeeds.
  qt_fake::state().enter_result = -1;
  EXPECT_EQ(nullptr, QTFileOpen("a.mov", 0, 0, nullptr));
  EXPECT_EQ(2, qt_availability());
}

TEST_F(QuickTime, ShutdownEndsAReadyPlatform) {
  qt_fake::add_movie("a.mov", frames_movie(4, 10, 40));
  QTFILE* q = QTFileOpen("a.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  QTFileClose(q);
  // Whatever terminate returns is passed out of ZLTQTShutdown; a second shutdown finds nothing
  // started and neither calls terminate nor reports that value.
  qt_fake::state().terminate_result = 7;
  EXPECT_EQ(7, ZLTQTShutdown());
  EXPECT_EQ(1, qt_fake::state().exit_calls);
  EXPECT_EQ(1, qt_fake::state().terminate_calls);
  EXPECT_EQ(0, ZLTQTShutdown());  // not ready any more
  EXPECT_EQ(1, qt_fake::state().terminate_calls);
}

// This system's own binding: QuickTime for Windows is not installed here (and does not exist natively).
TEST(QuickTimeBinding, AbsentPlatformFailsOnceUntilShutdown) {
  ZLTQTShutdown();
  qt_platform_set(nullptr);
  // Earlier tests may already have tried the binding, so only the change in the attempt count is
  // checked.
  const int before = qt_binding_attempts();
  EXPECT_EQ(nullptr, QTFileOpen("movie.mov", 0, 0, nullptr));
  EXPECT_EQ(2, qt_availability());
  EXPECT_EQ(before + 1, qt_binding_attempts());
  EXPECT_EQ(nullptr, QTFileOpen("movie.mov", 0, 0, nullptr));
  EXPECT_EQ(nullptr, QTSFileOpen("movie.mov", 0, nullptr));
  EXPECT_EQ(before + 1, qt_binding_attempts());
  // After shutdown the next open, here on the sound side, tries the binding again: the count rises
  // by one more.
  EXPECT_EQ(0, ZLTQTShutdown());
  EXPECT_EQ(0, qt_availability());
  EXPECT_EQ(nullptr, QTSFileOpen("movie.mov", 0, nullptr));
  EXPECT_EQ(before + 2, qt_binding_attempts());
  ZLTQTShutdown();
}

// The box is left, top, right, bottom: 10 − 3 gives width 7 and 8 − 5 gives height 3, with pitch 7
// × 4 = 28 at 32 bits. The rate is 100 frames × 600 over 400 units, i.e. 60000/400.
TEST_F(QuickTime, FramesStepThroughEverySampleInOrder) {
  // 100 frames over 400 units at time scale 600.
  qt_fake::Movie m = frames_movie(100, 4, 400);
  m.box[0] = 3;
  m.box[1] = 5;
  m.box[2] = 3 + 7;
  m.box[3] = 5 + 3;
  m.tracks[0].depth = 32;
  qt_fake::add_movie("steps.mov", m);
  QTFILE* q = QTFileOpen("steps.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(7, q->width);
  EXPECT_EQ(3, q->height);
  EXPECT_EQ(28, q->pitch);
  EXPECT_EQ(32, q->bits);
  EXPECT_EQ(100u, q->frame_count);
  EXPECT_EQ(60000u, q->rate_numerator);
  EXPECT_EQ(400u, q->rate_denominator);
  EXPECT_EQ(1, q->has_alpha);
  EXPECT_EQ(0, q->has_sound);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(0, QTFileGet(q));
    EXPECT_EQ(i, shown_sample(q));
    // The fake makes sample i take 100 + i bytes, so frame_bytes must follow the sample just
    // shown.
    EXPECT_EQ(static_cast<uint32_t>(100 + i), q->frame_bytes);
  }
  // From the start again up to frame 10: every sample in order.
  qt_fake::state().shown.clear();
  // Going back from frame 3 to frame 10 restarts the walk and shows each sample in turn: times 4,
  // 8, …, 40, the last being 10 × the period of 4.
  QTFileGoto(q, 10);
  QTFileGet(q);
  std::vector<int32_t> want;
  for (int32_t t = 4; t <= 40; t += 4) want.push_back(t);
  EXPECT_EQ(want, qt_fake::state().shown);
  EXPECT_EQ(10, shown_sample(q));
  EXPECT_EQ(110u, q->frame_bytes);
  // Every pixel is compared with the fake's pattern for sample 10, stepping rows by pitch rather
  // than by width × 4.
  for (int32_t y = 0; y < q->height; ++y) {
    for (int32_t x = 0; x < q->width; ++x) {
      uint32_t v;
      std::memcpy(&v, q->pixels + y * q->pitch + 4 * x, 4);
      EXPECT_EQ(qt_fake::pixel(x, y, 10), v);
    }
  }
  QTFileClose(q);
}

TEST_F(QuickTime, TheEndOfATrackStopsTheWalk) {
  qt_fake::add_movie("short.mov", frames_movie(5, 10, 50));
  QTFILE* q = QTFileOpen("short.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  // Only 5 samples exist, so once sample 4 is shown, further gets keep showing it rather than
  // going past the track's end.
  for (int32_t i = 0; i < 9; ++i) {
    QTFileGet(q);
    EXPECT_EQ(i < 5 ? i : 4, shown_sample(q)) << i;
  }
  QTFileGoto(q, 0);
  QTFileGet(q);
  EXPECT_EQ(0, shown_sample(q));
  QTFileClose(q);
}

// Tracks of another media type take their frame count from their sample times or, failing that,
// from the fallback rate over the duration. With no samples and no fallback, 30 frames in two
// seconds means 15 per second.
TEST_F(QuickTime, FrameCountsOfTracksThatAreNotVideoMedia) {
  struct Case {
    const char* name;
    std::vector<int32_t> times;
    int32_t fallback_num, fallback_den;
    uint32_t frames;
  };
  // 1200 units at time scale 600: two seconds.
  const Case cases[] = {
      {"no samples, fallback 10/1", {}, 10, 1, 20},
      {"no samples, no fallback", {}, 0, 0, 30},
      {"first sample at 1", {1, 50, 90}, 10, 1, 59},
      {"samples counted", {0, 300, 600}, 10, 1, 3},
  };
  for (const Case& c : cases) {
    qt_fake::Movie m;
    m.duration = 1200;
    qt_fake::Track t;
    t.media_type = qt_fourcc("text");
    t.times = c.times;
    m.tracks.push_back(t);
    qt_fake::add_movie("text.mov", m);
    QTFILE* q = QTFileOpen("text.mov", c.fallback_num, c.fallback_den, nullptr);
    ASSERT_NE(nullptr, q) << c.name;
    EXPECT_EQ(c.frames, q->frame_count) << c.name;
    // The rate is frames × time scale over duration. For example, 20 frames gives 12000/1200, i.e.
    // 10 frames per second.
    EXPECT_EQ(600u * c.frames, q->rate_numerator) << c.name;
    EXPECT_EQ(1200u, q->rate_denominator) << c.name;
    QTFileClose(q);
  }
}

// A movie with no frames and no duration still reports one frame at 15/1. Getting it succeeds
// twice and yields no bytes.
TEST_F(QuickTime, EmptyMoviesNeverDivideByZero) {
  qt_fake::add_movie("empty.mov", frames_movie(0, 1, 0));
  QTFILE* q = QTFileOpen("empty.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(1u, q->frame_count);
  EXPECT_EQ(15u, q->rate_numerator);
  EXPECT_EQ(1u, q->rate_denominator);
  EXPECT_EQ(0, QTFileGet(q));
  EXPECT_EQ(0, QTFileGet(q));
  EXPECT_EQ(0u, q->frame_bytes);
  QTFileClose(q);
  // A huge time scale times the frame count needs more than 32 bits.
  qt_fake::Movie big = frames_movie(2000, 1000000, 2000000000);  // sample times stay within 31 bits
  big.time_scale = 2000000000;
  qt_fake::add_movie("big.mov", big);
  q = QTFileOpen("big.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  // The product 2e9 × 2000 = 4e12 overflows 32 bits, which is why the test reduces it to 2000/1.
  EXPECT_EQ(2000u, q->rate_numerator);  // 2e9 × 2000 / 2e9 in lowest terms
  EXPECT_EQ(1u, q->rate_denominator);
  QTFileClose(q);
}

TEST_F(QuickTime, PitchFromTheWorld) {
  // Rows of 16,400 bytes do not fit the world's 14-bit field; the pixel map's row bytes count.
  qt_fake::Movie wide = frames_movie(2, 10, 20);
  wide.box[2] = 4100;
  wide.box[3] = 1;
  qt_fake::add_movie("wide.mov", wide);
  QTFILE* q = QTFileOpen("wide.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  // 4100 pixels × 4 bytes = 16400, above the 16383 a 14-bit field can hold.
  EXPECT_EQ(16400, q->pitch);
  QTFileClose(q);
  // A world that keeps wider rows of its own.
  qt_fake::Movie padded = frames_movie(2, 10, 20);
  padded.row_bytes_extra = 64;
  qt_fake::add_movie("padded.mov", padded);
  q = QTFileOpen("padded.mov", 0, 0, nullptr);
  ASSERT_NE(nullptr, q);
  // The default frame is 8 pixels wide, so rows take 32 bytes plus the world's 64 extra. Reading
  // pixel (7, 5) then proves that row 5 is found at 5 × 96 bytes.
  EXPECT_EQ(8 * 4 + 64, q->pitch);
  QTFileGoto(q, 1);
  QTFileGet(q);
  uint32_t v;
  std::memcpy(&v, q->pixels + 5 * q->pitch + 4 * 7, 4);
  EXPECT_EQ(qt_fake::pixel(7, 5, 1), v);
  QTFileClose(q);
}

// A movie with sound but no pictures cannot be opened for frames. A refused name stays silent
// without a callback, gives exactly one warning through one on the picture side, and gives none on
// the sound side.
TEST_F(QuickTime, MoviesWithoutPicturesAndRefusedNames) {
  qt_fake::Movie sound_only;
  sound_only.duration = 600;
  sound_only.tracks.push_back(qt_fake::sound_track(1, 16, 8000));
  qt_fake::add_movie("sound.mov", sound_only);
  EXPECT_EQ(nullptr, QTFileOpen("sound.mov", 0, 0, record));
  qt_fake::Movie refused = frames_movie(2, 10, 20);
  refused.open_error = QT_ERR_BAD_NAME;
  qt_fake::add_movie("refused.mov", refused);
  EXPECT_EQ(nullptr, QTFileOpen("refused.mov", 0, 0, nullptr));
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(nullptr, QTFileOpen("refused.mov", 0, 0, record));
  ASSERT_EQ(1u, g_messages.size());
  EXPECT_EQ(ZLT_MSG_WARNING, g_messages[0].second);
  EXPECT_EQ(0u, g_messages[0].first.find("QuickTime couldn't open this file"));
  EXPECT_EQ(nullptr, QTSFileOpen("refused.mov", 0, record));  // the sound side says nothing
  EXPECT_EQ(1u, g_messages.size());
  EXPECT_EQ(nullptr, QTFileOpen("missing.mov", 0, 0, record));
  EXPECT_EQ(nullptr, QTFileOpen(nullptr, 0, 0, record));
}

// Reads all the sound in requests of odd sizes.
std::vector<uint8_t> read_all(QTSFILE* q) {
  std::vector<uint8_t> out;
  uint8_t buffer[1237];
  // The largest multiple of the block that fits in 1237 bytes, so every request is whole sample
  // frames; for a block of 4 that is 1236.
  const uint32_t request = sizeof buffer - sizeof buffer % static_cast<uint32_t>(q->block);
  while (out.size() < q->total_bytes) {
    const uint32_t n = QTSFileGet(q, buffer, request);
    // A zero return ends the loop even if total_bytes was not reached, so a short source cannot
    // loop forever.
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

// The fake's samples for frames [first, first + frames), interleaved by channel, with 16-bit
// values stored low byte first.
std::vector<uint8_t> expected_sound(int64_t first, int64_t frames, int32_t channels, int32_t bits) {
  std::vector<uint8_t> out;
  for (int64_t f = first; f < first + frames; ++f) {
    for (int32_t c = 0; c < channels; ++c) {
      const int32_t v = qt_fake::sample_value(f, c, bits);
      out.push_back(static_cast<uint8_t>(v));
      if (bits == 16) out.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return out;
}

// Each header kind is read over 1500 units, exported as pieces starting at 0, 600 and 1200. The
// byte total is rate × 1500 / 600 frames × channels × bits / 8; for 22050 Hz 16-bit stereo that is
// 55125 × 4 = 220500.
TEST_F(QuickTime, SoundOfTheThreeHeaderKinds) {
  struct Case {
    qt_fake::HeaderKind header;
    int32_t channels, bits, rate;
  };
  const Case cases[] = {
      {qt_fake::kStandard, 1, 8, 11025},
      {qt_fake::kExtended, 2, 16, 22050},
      {qt_fake::kExtended, 2, 8, 8000},
      {qt_fake::kCompressed, 2, 16, 44100},
      {qt_fake::kCompressed, 1, 8, 11025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "header " << c.header << ", " << c.channels << "x" << c.bits << " at " << c.rate);
    qt_fake::Movie m;
    m.duration = 1500;  // two and a half seconds at 600: pieces of 600, 600 and 300 units
    m.header = c.header;
    m.tracks.push_back(qt_fake::video_track(30, 50));
    m.tracks.push_back(qt_fake::sound_track(c.channels, c.bits, c.rate));
    qt_fake::add_movie("sound.mov", m);
    qt_fake::state().exported.clear();
    QTSFILE* q = QTSFileOpen("sound.mov", 0, nullptr);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(c.rate, q->rate);
    EXPECT_EQ(c.bits, q->bits);
    EXPECT_EQ(c.channels, q->channels);
    const int64_t frames = static_cast<int64_t>(c.rate) * 1500 / 600;
    EXPECT_EQ(static_cast<uint64_t>(frames * c.channels * c.bits / 8), q->total_bytes);
    EXPECT_EQ(30u * 600, q->video_numerator);
    EXPECT_EQ(1500u, q->video_denominator);
    EXPECT_EQ(expected_sound(0, frames, c.channels, c.bits), read_all(q));
    EXPECT_EQ((std::vector<int32_t>{0, 600, 1200}), qt_fake::state().exported);
    // Past the end: silence, never more than asked for.
    uint8_t tail[32];
    std::memset(tail, 0x11, sizeof tail);
    // Past the end, 32 bytes asked gives 16 bytes of silence (0x80 for 8-bit, 0 for 16-bit). Byte
    // 16 onward is left untouched.
    EXPECT_EQ(16u, QTSFileGet(q, tail, sizeof tail));
    EXPECT_EQ(c.bits == 8 ? 0x80 : 0, tail[15]);
    EXPECT_EQ(0x11, tail[16]);
    uint8_t little[6];
    EXPECT_EQ(6u, QTSFileGet(q, little, sizeof little));
    QTSFileClose(q);
  }
}

// Track 0 picks the first sound track, 8000 Hz mono. With no video, video_numerator is 0.
TEST_F(QuickTime, SoundGotoAndTracks) {
  qt_fake::Movie m;
  m.duration = 3000;
  m.tracks.push_back(qt_fake::sound_track(1, 16, 8000));
  m.tracks.push_back(qt_fake::sound_track(2, 16, 6000));
  qt_fake::add_movie("two.mov", m);
  QTSFILE* q = QTSFileOpen("two.mov", 0, nullptr);
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(0u, q->video_numerator);
  EXPECT_EQ(1, q->channels);
  QTSFileGoto(q, 1500);
  // The goto is in milliseconds: 1500 ms × 600 / 1000 = 900 units, and 900 + 2100 gives back the
  // 3000-unit duration.
  EXPECT_EQ(900, q->current_time);
  EXPECT_EQ(2100, q->time_left);
  std::vector<uint8_t> got(200);
  ASSERT_EQ(200u, QTSFileGet(q, got.data(), 200));
  EXPECT_EQ(expected_sound(12000, 100, 1, 16), got);  // 900 units = 1.5 s = frame 12000
  QTSFileClose(q);
  for (int32_t track : {1, 2}) {
    q = QTSFileOpen("two.mov", track, nullptr);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(track == 1 ? 1 : 2, q->channels);
    QTSFileClose(q);
  }
  // Only two sound tracks exist, so track 3 cannot be opened.
  EXPECT_EQ(nullptr, QTSFileOpen("two.mov", 3, nullptr));
}

// A missing exporter and a failing export each give one message, the second quoting the error
// code; six channels are refused without any message.
TEST_F(QuickTime, SoundWarnings) {
  qt_fake::Movie m;
  m.duration = 600;
  m.tracks.push_back(qt_fake::sound_track(2, 16, 8000));
  qt_fake::add_movie("s.mov", m);
  qt_fake::state().exporter_missing = true;
  EXPECT_EQ(nullptr, QTSFileOpen("s.mov", 0, record));
  ASSERT_EQ(1u, g_messages.size());
  EXPECT_EQ(0u, g_messages[0].first.find("QuickTime was not installed with authoring support!"));
  qt_fake::state().exporter_missing = false;
  m.export_error = -2010;
  // Registering under the same name again replaces the earlier movie, now with an export error.
  qt_fake::add_movie("s.mov", m);
  EXPECT_EQ(nullptr, QTSFileOpen("s.mov", 0, record));
  ASSERT_EQ(2u, g_messages.size());
  EXPECT_EQ(ZLT_MSG_WARNING, g_messages[1].second);
  EXPECT_NE(std::string::npos, g_messages[1].first.find("decompress the audio track (error -2010)!"));
  // Formats the sound input cannot take are refused.
  qt_fake::Movie odd;
  odd.duration = 600;
  odd.tracks.push_back(qt_fake::sound_track(6, 16, 8000));
  qt_fake::add_movie("odd.mov", odd);
  EXPECT_EQ(nullptr, QTSFileOpen("odd.mov", 0, nullptr));
}

// ---- The sound-header reader ----

std::vector<uint8_t> resource(uint32_t header_at, const std::vector<uint8_t>& header) {
  // A fixed prefix, then header_at as a big-endian 32-bit value in bytes 10 to 13, zero padding up
  // to header_at, and the header itself after that.
  std::vector<uint8_t> r = {0, 1, 0, 0, 0, 1, 0x80, 0x51, 0, 0};
  r.push_back(static_cast<uint8_t>(header_at >> 24));
  r.push_back(static_cast<uint8_t>(header_at >> 16));
  r.push_back(static_cast<uint8_t>(header_at >> 8));
  r.push_back(static_cast<uint8_t>(header_at));
  r.resize(header_at, 0);
  r.insert(r.end(), header.begin(), header.end());
  return r;
}

TEST(QuickTimeSoundPiece, DamagedResourcesAreRefusedOrCut) {
  std::vector<uint8_t> standard(22, 0);
  standard[7] = 200;  // length 200, but only 10 bytes follow
  standard.resize(32, 0x55);
  std::vector<uint8_t> extended(64, 0);
  extended[20] = 0xFF;
  extended[25] = 50;  // 50 frames of 4 bytes, 8 present
  extended.resize(72, 1);
  std::vector<uint8_t> compressed(64, 0);
  compressed[20] = 0xFE;
  compressed[25] = 3;
  std::memcpy(&compressed[40], "twos", 4);
  compressed[7] = 2;   // channels
  compressed[63] = 16;
  compressed.resize(64 + 12, 2);
  // Bytes per frame from channels and bits alone; the other arguments are ignored.
  auto bpf = [](int16_t, uint32_t, int32_t ch, int32_t bits) { return ch * bits / 8; };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t block;
    bool ok;
    size_t length;
  };
  const Case cases[] = {
      {"standard, length beyond the end", resource(14, standard), 1, true, 10},
      {"extended, frames beyond the end", resource(14, extended), 4, true, 8},
      {"compressed, all present", resource(14, compressed), 4, true, 12},
      {"header offset beyond the end", resource(14, standard), 1, false, 0},
      {"empty", {}, 1, false, 0},
      {"format 3", {0, 3, 0, 0, 0, 0, 0, 0}, 1, false, 0},
      {"no command with a data offset", {0, 1, 0, 0, 0, 1, 0, 0x51, 0, 0, 0, 0, 0, 14}, 1, false, 0},
      {"extended header cut short", resource(14, std::vector<uint8_t>(extended.begin(), extended.begin() + 40)), 4, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    // This raises the low byte of the header offset to 0xF0, far past the 46 bytes present, so the
    // offset points beyond the end.
    if (std::string(c.name) == "header offset beyond the end") bytes[13] = 0xF0;
    QTSoundPiece piece;
    const bool ok = qt_sound_locate(bytes.data(), bytes.size(), c.block, bpf, &piece);
    EXPECT_EQ(c.ok, ok) << c.name;
    if (ok) {
      EXPECT_EQ(c.length, piece.length) << c.name;
      // Whatever is accepted must lie wholly inside the bytes given.
      EXPECT_LE(piece.offset + piece.length, bytes.size()) << c.name;
    }
  }
}

TEST(QuickTimeSoundPiece, Conversions) {
  // For 16-bit 'twos', each byte pair is swapped from big-endian to little-endian.
  uint8_t twos16[] = {0x12, 0x34, 0xFF, 0xFE, 0x80};  // odd tail byte stays
  qt_sound_to_pcm(twos16, sizeof twos16, 16, QT_CODING_TWOS);
  EXPECT_EQ((std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF, 0x80}), std::vector<uint8_t>(twos16, twos16 + 5));
  uint8_t twos8[] = {0x00, 0x7F, 0x80, 0xFF};
  // For 8-bit 'twos', the top bit is flipped, turning signed bytes into unsigned ones.
  qt_sound_to_pcm(twos8, sizeof twos8, 8, QT_CODING_TWOS);
  EXPECT_EQ((std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x7F}), std::vector<uint8_t>(twos8, twos8 + 4));
  uint8_t raw8[] = {0x00, 0x7F};
  // Unsigned 8-bit and 16-bit 'sowt' already match the output, so they are left unchanged.
  qt_sound_to_pcm(raw8, sizeof raw8, 8, QT_CODING_UNSIGNED8);
  EXPECT_EQ(0x7F, raw8[1]);
  uint8_t sowt16[] = {0x12, 0x34};
  qt_sound_to_pcm(sowt16, sizeof sowt16, 16, QT_CODING_SOWT);
  EXPECT_EQ(0x12, sowt16[0]);
}

}  // namespace
