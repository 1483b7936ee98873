// The waveOut driver against a fake device: buffer sizes, the 4-byte test write and its time limit,
// feeding the two buffers, group timing and the played position, pause, resume and close.
#include <gtest/gtest.h>

#include <memory>

#include "display/sound_wave.h"
#include "sound_fakes.h"

using soundtest::DebugCapture;
using soundtest::TrackFixture;

namespace {

// The header the fake device keeps in front of each buffer.
struct FakeHeader {
  bool done;
  bool prepared;
  uint8_t* data;
  uint32_t length;
};

struct Write {
  void* header;
  std::vector<uint8_t> bytes;  // the data area as written (length bytes)
  uint32_t full_silence_tail;  // 1 when the rest of the data area holds the silence byte
};

// What the fake device does and saw.
struct FakeWave {
  uint32_t open_error = 0;
  bool complete_writes = true;  // a write is reported done at once
  uintptr_t instance = 0;
  bool is_open = false;
  int opens = 0, closes = 0, resets = 0, prepares = 0, unprepares = 0;
  std::vector<Write> writes;
  std::vector<void*> pending;  // written, not yet done
};
FakeWave* g_fake = nullptr;

uint32_t fake_open(const VexilTrack*, uintptr_t instance, uintptr_t* device) {
  g_fake->opens++;
  if (g_fake->open_error) return g_fake->open_error;
  g_fake->instance = instance;
  g_fake->is_open = true;
  *device = 0x1234;
  return 0;
}
void fake_close(uintptr_t) {
  g_fake->closes++;
  g_fake->is_open = false;
}
void fake_reset(uintptr_t) {
  g_fake->resets++;
  for (void* h : g_fake->pending) static_cast<FakeHeader*>(h)->done = true;
  g_fake->pending.clear();
}
void fake_prepare(uintptr_t, void* h, uint8_t* data, uint32_t length) {
  g_fake->prepares++;
  FakeHeader* f = static_cast<FakeHeader*>(h);
  *f = FakeHeader{false, true, data, length};
}
void fake_unprepare(uintptr_t, void* h) {
  g_fake->unprepares++;
  static_cast<FakeHeader*>(h)->prepared = false;
}
void fake_write(uintptr_t, void* h, uint32_t length) {
  FakeHeader* f = static_cast<FakeHeader*>(h);
  f->length = length;
  g_fake->writes.push_back(Write{h, std::vector<uint8_t>(f->data, f->data + length), 0});
  if (g_fake->complete_writes)
    f->done = true;
  else
    g_fake->pending.push_back(h);
}
bool fake_is_done(const void* h) { return static_cast<const FakeHeader*>(h)->done; }
void fake_set_done(void* h, bool done) { static_cast<FakeHeader*>(h)->done = done; }

const SoundWaveDevice kFake = {sizeof(FakeHeader), fake_open,    fake_close,   fake_reset, fake_prepare,
                               fake_unprepare,     fake_write,   fake_is_done, fake_set_done,
                               soundtest::fake_sleep};

// Completes the oldest pending write (the device finished playing it).
void finish_oldest() {
  ASSERT_FALSE(g_fake->pending.empty());
  static_cast<FakeHeader*>(g_fake->pending.front())->done = true;
  g_fake->pending.erase(g_fake->pending.begin());
}

class WaveDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    soundtest::clock_ptr() = &clock_;
    ZLTTimerRead();
    clock_.advance_ms(100);
    g_fake = &fake_;
    sound_wave_set_device(&kFake);
  }
  void TearDown() override {
    soundtest::clock_ptr() = nullptr;
    g_fake = nullptr;
  }
  testkit::FakeClock clock_;
  FakeWave fake_;
};

}  // namespace

TEST(SoundBufferSize, FollowsTheByteRate) {
  struct Case {
    uint32_t bytes_per_second, divisor, size;
  } cases[] = {
      {88200, 2, 45056},  // 22050 Hz, 16-bit stereo: DirectSound
      {88200, 4, 24576},  // the same through waveOut
      {11025, 4, 4096},   {11025, 2, 8192}, {176400, 2, 90112}, {176400, 4, 45056},
      {8192, 2, 4096},    {1, 2, 0},        {0xFFFFFFFFu, 2, 0x80000000u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sound_device_buffer_size(c.bytes_per_second, c.divisor), c.size)
        << c.bytes_per_second << " / " << c.divisor;
}

TEST(SoundRing, TakingWrapsAtTheRingEndAndLowersQueued) {
  TrackFixture f(11025, false, false, 16);
  f.t.play_pos = f.t.write_pos = f.t.ring_base + 12;
  f.put(TrackFixture::pattern(10));
  uint8_t out[10];
  sound_take_from_ring(&f.t, out, 10);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10), TrackFixture::pattern(10));
  EXPECT_EQ(f.t.play_pos, f.t.ring_base + 6);
  EXPECT_EQ(f.t.queued, 0u);
}

TEST(SoundGroupTiming, CountsFinishedGroupsAndSharesTheCurrentOne) {
  // 1000 bytes per second: a byte per millisecond.
  SoundGroupTiming g{0, 0, 0, 0};
  EXPECT_EQ(sound_group_played(&g, 50), 0u);
  sound_group_add(&g, 100, 250, 1000);
  EXPECT_EQ(g.start, 100u);
  EXPECT_EQ(g.duration, 250u);
  struct Probe {
    uint32_t now, played;
  } probes[] = {{100, 0}, {200, 100}, {349, 249}, {350, 250}, {900, 250}};
  for (const Probe& p : probes) EXPECT_EQ(sound_group_played(&g, p.now), p.played) << p.now;
  // Written while the group still plays: the group grows.
  sound_group_add(&g, 300, 250, 1000);
  EXPECT_EQ(g.bytes, 500u);
  EXPECT_EQ(g.duration, 500u);
  EXPECT_EQ(sound_group_played(&g, 500), 400u);
  // Written after the group ended (100 + 500 < 700): a new group; the old one counts as heard.
  sound_group_add(&g, 700, 100, 1000);
  EXPECT_EQ(g.heard, 500u);
  EXPECT_EQ(g.start, 700u);
  EXPECT_EQ(sound_group_played(&g, 750), 550u);
}

TEST(SoundGroupTiming, AGroupStartingAtClockZeroIsNotLost) {
  SoundGroupTiming g{0, 0, 0, 0};
  sound_group_add(&g, 0, 100, 1000);
  EXPECT_NE(g.start, 0u);
  sound_group_add(&g, 500, 100, 1000);
  EXPECT_EQ(g.heard, 100u);
  EXPECT_EQ(sound_group_played(&g, 2000), 200u);
}

TEST_F(WaveDriver, OpenMakesTheTestWriteAndKeepsBufferBDone) {
  TrackFixture f(22050, true, true);
  ASSERT_EQ(sound_wave_open(&f.t, 0x2400), 1);
  EXPECT_EQ(fake_.instance, 0x2400u);
  EXPECT_EQ(f.t.driver_words[1], 24576u);
  ASSERT_EQ(fake_.writes.size(), 1u);
  EXPECT_EQ(fake_.writes[0].bytes, std::vector<uint8_t>(4, 0));  // 16-bit silence
  EXPECT_EQ(fake_.prepares, 2);
  sound_wave_close(&f.t);
  EXPECT_EQ(fake_.closes, 1);
  EXPECT_EQ(fake_.unprepares, 2);
}

TEST_F(WaveDriver, ADeviceThatNeverCompletesTheTestWriteIsClosedAfterOneSecond) {
  fake_.complete_writes = false;
  TrackFixture f(11025, false, false);
  uint32_t before = ZLTTimerRead();
  EXPECT_EQ(sound_wave_open(&f.t, 0), 0);
  uint32_t waited = ZLTTimerRead() - before;
  EXPECT_GE(waited, SOUND_WAVE_TEST_LIMIT_MS);
  EXPECT_LT(waited, SOUND_WAVE_TEST_LIMIT_MS + 100);
  EXPECT_EQ(fake_.resets, 1);
  EXPECT_EQ(fake_.unprepares, 2);
  EXPECT_EQ(fake_.closes, 1);
  EXPECT_FALSE(fake_.is_open);
  // The refused track is in no list: the service leaves it alone.
  f.put(TrackFixture::pattern(100));
  sound_wave_service();
  EXPECT_EQ(fake_.writes.size(), 1u);
  EXPECT_EQ(f.t.queued, 100u);
}

// Rates no device takes never reach the device: the track is refused at once.
TEST_F(WaveDriver, TracksFasterThanTheHighestRateAreRefusedWithoutAskingTheDevice) {
  TrackFixture fastest(SOUND_MAX_RATE, true, true), faster(SOUND_MAX_RATE + 1, false, false),
      hostile(16777215, true, true);
  EXPECT_EQ(sound_wave_open(&faster.t, 0), 0);
  EXPECT_EQ(sound_wave_open(&hostile.t, 0), 0);
  EXPECT_EQ(fake_.opens, 0);
  ASSERT_EQ(sound_wave_open(&fastest.t, 0), 1);
  EXPECT_EQ(fake_.opens, 1);
  sound_wave_close(&fastest.t);
}

TEST_F(WaveDriver, AFailingOpenSaysSoInTheDebugText) {
  DebugCapture capture;
  fake_.open_error = 2;
  TrackFixture f(11025, false, false);
  EXPECT_EQ(sound_wave_open(&f.t, 0), 0);
  EXPECT_EQ(DebugCapture::text(), "Using standard waveOut\r\nWaveOut open failed - error #: 2\r\n");
}

TEST_F(WaveDriver, TheServiceFillsOneDoneBufferPerCallAThenB) {
  TrackFixture f(4000, false, false);  // 4000 bytes per second: buffers of 4096
  ASSERT_EQ(sound_wave_open(&f.t, 0), 1);
  fake_.complete_writes = false;
  fake_.writes.clear();
  f.put(TrackFixture::pattern(6000));
  sound_wave_service();
  EXPECT_EQ(f.t.restart, 1u);  // both were done when the service looked
  f.t.restart = 0;
  ASSERT_EQ(fake_.writes.size(), 1u);
  EXPECT_EQ(fake_.writes[0].bytes, TrackFixture::pattern(4096));
  uint8_t* a_data = static_cast<FakeHeader*>(fake_.writes[0].header)->data;
  sound_wave_service();
  ASSERT_EQ(fake_.writes.size(), 2u);
  EXPECT_EQ(fake_.writes[1].bytes, TrackFixture::pattern(1904, 4096));
  uint8_t* b_data = static_cast<FakeHeader*>(fake_.writes[1].header)->data;
  EXPECT_NE(a_data, b_data);
  // The rest of B's data area holds silence.
  for (uint32_t i = 1904; i < 4096; ++i) ASSERT_EQ(b_data[i], 0x80) << i;
  EXPECT_EQ(f.t.queued, 0u);
  EXPECT_EQ(f.t.restart, 0u);

  // Nothing queued (or fewer than 4 bytes): nothing written.
  f.put(TrackFixture::pattern(3));
  finish_oldest();
  sound_wave_service();
  EXPECT_EQ(fake_.writes.size(), 2u);
  sound_wave_close(&f.t);
}

TEST_F(WaveDriver, PlayedPositionFollowsGroupsAndNeverGoesBack) {
  TrackFixture f(1000, false, false);  // a byte per millisecond; buffers of 4096
  ASSERT_EQ(sound_wave_open(&f.t, 0), 1);
  fake_.complete_writes = false;
  EXPECT_EQ(sound_wave_played(&f.t), 0u);
  f.put(TrackFixture::pattern(3000));
  EXPECT_EQ(sound_wave_played(&f.t), 0u);  // the service inside writes the group
  clock_.advance_ms(1000);
  EXPECT_EQ(sound_wave_played(&f.t), 1000u);
  clock_.advance_ms(5000);
  EXPECT_EQ(sound_wave_played(&f.t), 3000u);
  // Each call moves forward or stays, whatever the groups do.
  uint32_t last = 0;
  for (int i = 0; i < 200; ++i) {
    if (i % 7 == 0) f.put(TrackFixture::pattern(333));
    if (i % 5 == 0 && !fake_.pending.empty()) finish_oldest();
    clock_.advance_ms(13);
    uint32_t p = sound_wave_played(&f.t);
    ASSERT_GE(p, last) << i;
    last = p;
  }
  sound_wave_rewind(&f.t);
  EXPECT_EQ(sound_wave_played(&f.t), 0u);
  sound_wave_close(&f.t);
}

TEST_F(WaveDriver, PauseGivesTheDeviceUpAndResumeTakesItAgain) {
  TrackFixture f(1000, false, false);
  ASSERT_EQ(sound_wave_open(&f.t, 0x40000), 1);
  fake_.complete_writes = false;
  f.put(TrackFixture::pattern(2000));
  sound_wave_service();
  clock_.advance_ms(500);
  uint32_t before = sound_wave_played(&f.t);
  EXPECT_EQ(before, 500u);
  sound_wave_pause(&f.t);
  EXPECT_FALSE(fake_.is_open);
  EXPECT_EQ(fake_.unprepares, 2);
  // Paused: the service writes nothing.
  f.put(TrackFixture::pattern(100));
  size_t writes = fake_.writes.size();
  sound_wave_service();
  EXPECT_EQ(fake_.writes.size(), writes);

  fake_.complete_writes = true;
  ASSERT_EQ(sound_wave_resume(&f.t), 1);
  EXPECT_TRUE(fake_.is_open);
  EXPECT_EQ(fake_.instance, 0x40000u);
  // What was written before the pause counts as heard once its time has passed.
  clock_.advance_ms(3000);
  EXPECT_GE(sound_wave_played(&f.t), 2000u);
  sound_wave_close(&f.t);
  EXPECT_FALSE(fake_.is_open);
  // Closing twice or closing a refused track is harmless.
  sound_wave_close(&f.t);
}

TEST_F(WaveDriver, ResumeFailsCleanlyWhenTheDeviceIsGone) {
  TrackFixture f(1000, false, false);
  ASSERT_EQ(sound_wave_open(&f.t, 0), 1);
  sound_wave_pause(&f.t);
  fake_.open_error = 4;
  EXPECT_EQ(sound_wave_resume(&f.t), 0);
  fake_.open_error = 0;
  EXPECT_EQ(sound_wave_resume(&f.t), 1);
  sound_wave_close(&f.t);
}
