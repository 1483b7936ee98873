// The pulling sound driver against a fake device: what the callback takes from the ring and fills with
// silence, the dry signal, the played position from the group timing one device buffer late, and
// open, pause, resume, rewind and close around the device.
#include <gtest/gtest.h>

#include "display/sound_common.h"
#include "display/sound_pull.h"
#include "sound_fakes.h"

using soundtest::TrackFixture;

namespace {

// What the fake device saw; its callback is called by hand through fill().
struct FakePull {
  bool refuse = false;
  uint32_t buffer_bytes = 4096;
  int opens = 0, starts = 0, closes = 0, locks = 0, unlocks = 0;
  bool locked = false;
  void (*fill)(void*, uint8_t*, uint32_t) = nullptr;
  void* context = nullptr;
};
FakePull* g_fake = nullptr;

uintptr_t fake_open(const VexilTrack*, void (*fill)(void*, uint8_t*, uint32_t), void* context, uint32_t* buffer) {
  g_fake->opens++;
  if (g_fake->refuse) return 0;
  g_fake->fill = fill;
  g_fake->context = context;
  *buffer = g_fake->buffer_bytes;
  return 0x5150;
}
void fake_start(uintptr_t) { g_fake->starts++; }
void fake_close(uintptr_t) {
  g_fake->closes++;
  g_fake->fill = nullptr;
}
void fake_lock(uintptr_t) {
  g_fake->locks++;
  g_fake->locked = true;
}
void fake_unlock(uintptr_t) {
  g_fake->unlocks++;
  g_fake->locked = false;
}

const SoundPullDevice kFake = {fake_open, fake_start, fake_close, fake_lock, fake_unlock};

class PullDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ZLTTimerRead();
    clock_.advance_ms(1000);
    g_fake = &fake_;
    sound_pull_set_device(&kFake);
  }
  void TearDown() override {
    sound_pull_set_device(nullptr);
    g_fake = nullptr;
  }
  // The device asks for n bytes now (the clock is the fake one).
  std::vector<uint8_t> pull(uint32_t n) {
    std::vector<uint8_t> out(n, 0xEE);
    g_fake->fill(g_fake->context, out.data(), n);
    return out;
  }
  testkit::FakeClock clock_;
  FakePull fake_;
};

}  // namespace

TEST_F(PullDriver, TheCallbackTakesTheRingInOrderAndFillsTheRestWithSilence) {
  struct Case {
    bool is16, stereo;
    uint32_t queued, asked, taken;  // whole sample frames only
  } cases[] = {
      {false, false, 100, 64, 64}, {false, false, 10, 64, 10}, {true, true, 10, 64, 8},
      {true, false, 7, 64, 6},     {true, true, 3, 64, 0},     {false, true, 0, 16, 0},
  };
  for (const Case& c : cases) {
    TrackFixture f(11025, c.is16, c.stereo, 128);
    f.t.play_pos = f.t.write_pos = f.t.ring_base + 120;  // the data wraps at the ring end
    ASSERT_EQ(sound_pull_open(&f.t, 0), 1);
    const std::vector<uint8_t> data = TrackFixture::pattern(c.queued);
    f.put(data);
    const std::vector<uint8_t> out = pull(c.asked);
    std::vector<uint8_t> want(data.begin(), data.begin() + c.taken);
    want.resize(c.asked, c.is16 ? 0 : 0x80);
    EXPECT_EQ(out, want) << c.queued << " queued, " << c.asked << " asked";
    EXPECT_EQ(f.t.queued, c.queued - c.taken);
    // Running short is running dry: the runtime is told so.
    EXPECT_EQ(f.t.restart, c.taken < c.asked ? 1u : 0u);
    sound_pull_close(&f.t);
  }
}

TEST_F(PullDriver, OpenStartsTheDeviceAndAFailingDeviceRefusesTheTrack) {
  TrackFixture f(22050, true, true);
  ASSERT_EQ(sound_pull_open(&f.t, 0), 1);
  EXPECT_EQ(fake_.opens, 1);
  EXPECT_EQ(fake_.starts, 1);
  sound_pull_close(&f.t);
  EXPECT_EQ(fake_.closes, 1);
  sound_pull_close(&f.t);  // a second close finds no device
  EXPECT_EQ(fake_.closes, 1);

  fake_.refuse = true;
  TrackFixture g(22050, true, true);
  EXPECT_EQ(sound_pull_open(&g.t, 0), 0);
  EXPECT_EQ(fake_.starts, 1);
}

// A rate no device takes never reaches the device.
TEST_F(PullDriver, TracksFasterThanTheHighestRateAreRefusedWithoutAskingTheDevice) {
  TrackFixture faster(SOUND_MAX_RATE + 1, true, true), hostile(16777215, false, false);
  EXPECT_EQ(sound_pull_open(&faster.t, 0), 0);
  EXPECT_EQ(sound_pull_open(&hostile.t, 0), 0);
  EXPECT_EQ(fake_.opens, 0);
}

TEST_F(PullDriver, AfterSilenceThePlayedPositionRunsFromOneBufferAfterTheCallback) {
  // 8000 bytes per second (8 kHz, 8-bit mono); a 400-byte device buffer is 50 ms.
  fake_.buffer_bytes = 400;
  TrackFixture f(8000, false, false);
  ASSERT_EQ(sound_pull_open(&f.t, 0), 1);
  pull(400);  // the device starts before the sound: silence
  EXPECT_EQ(sound_pull_played(&f.t), 0u);
  f.put(TrackFixture::pattern(2000));
  const uint32_t t0 = ZLTTimerRead();
  pull(400);
  pull(400);  // two buffers at once
  struct Probe {
    uint32_t after_ms, played;
  } probes[] = {{0, 0}, {49, 0}, {50, 0}, {60, 80}, {100, 400}, {150, 800}, {400, 800}};
  for (const Probe& p : probes) {
    clock_.advance_ms(p.after_ms - (ZLTTimerRead() - t0));
    EXPECT_EQ(sound_pull_played(&f.t), p.played) << p.after_ms << " ms";
  }
  EXPECT_EQ(fake_.locks, fake_.unlocks);
  EXPECT_GT(fake_.locks, 0);
  sound_pull_close(&f.t);
}

TEST_F(PullDriver, CallbacksWhileTheGroupPlaysExtendItAndALateOneStartsAtOnce) {
  fake_.buffer_bytes = 400;  // 50 ms at 8000 bytes per second
  TrackFixture f(8000, false, false);
  ASSERT_EQ(sound_pull_open(&f.t, 0), 1);
  f.put(TrackFixture::pattern(4000));
  const uint32_t t0 = ZLTTimerRead();
  pull(400);  // the first bytes of a fresh device play at once
  clock_.advance_ms(30);
  pull(400);  // in time: the group goes on (800 bytes from t0)
  clock_.advance_ms(20);
  EXPECT_EQ(sound_pull_played(&f.t), 400u);
  // The device thread stalls: the next call comes 100 ms after the group ended.
  clock_.advance_ms(150);
  EXPECT_EQ(sound_pull_played(&f.t), 800u);
  pull(400);  // heard from now on, not a buffer later
  clock_.advance_ms(25);
  EXPECT_EQ(sound_pull_played(&f.t), 1000u);
  EXPECT_EQ(ZLTTimerRead() - t0, 225u);
  sound_pull_close(&f.t);
}

TEST_F(PullDriver, SoundAfterASilenceStartsAGroupOfItsOwn) {
  fake_.buffer_bytes = 80;  // 10 ms at 8000 bytes per second
  TrackFixture f(8000, false, false);
  ASSERT_EQ(sound_pull_open(&f.t, 0), 1);
  f.put(TrackFixture::pattern(80));
  pull(80);
  clock_.advance_ms(10);
  pull(80);  // dry: silence only
  EXPECT_EQ(f.t.restart, 1u);
  clock_.advance_ms(200);
  const uint32_t before = sound_pull_played(&f.t);
  EXPECT_EQ(before, 80u);
  // New sound 200 ms later: heard from one buffer after its callback, not as if it had followed the
  // first group directly.
  f.put(TrackFixture::pattern(160));
  pull(80);
  EXPECT_EQ(sound_pull_played(&f.t), 80u);
  clock_.advance_ms(15);
  EXPECT_EQ(sound_pull_played(&f.t), 120u);
  sound_pull_close(&f.t);
}

TEST_F(PullDriver, ThePlayedPositionNeverGoesBackUntilARewind) {
  fake_.buffer_bytes = 0;
  TrackFixture f(1000, false, false);
  ASSERT_EQ(sound_pull_open(&f.t, 0), 1);
  f.put(TrackFixture::pattern(500));
  pull(500);
  clock_.advance_ms(300);
  EXPECT_EQ(sound_pull_played(&f.t), 300u);
  // The group's numbers can shrink (a group start rounded to a later time); what was handed out holds.
  f.t.driver_scratch[1] += 100;
  EXPECT_EQ(sound_pull_played(&f.t), 300u);

  f.t.write_pos = f.t.ring_base + 20;
  f.put(TrackFixture::pattern(30));
  sound_pull_rewind(&f.t);
  EXPECT_FALSE(fake_.locked);
  EXPECT_EQ(fake_.locks, fake_.unlocks);
  EXPECT_EQ(f.t.queued, 0u);
  EXPECT_EQ(f.t.play_pos, f.t.write_pos);
  EXPECT_EQ(sound_pull_played(&f.t), 0u);
  // Nothing is left for the callback to take.
  EXPECT_EQ(pull(4), std::vector<uint8_t>(4, 0x80));
  sound_pull_close(&f.t);
}

TEST_F(PullDriver, PauseGivesTheDeviceUpAndResumeTakesItAgain) {
  fake_.buffer_bytes = 0;
  TrackFixture f(1000, false, false);
  ASSERT_EQ(sound_pull_open(&f.t, 0), 1);
  f.put(TrackFixture::pattern(100));
  pull(100);
  sound_pull_pause(&f.t);
  EXPECT_EQ(fake_.closes, 1);
  // The group goes on counting while paused, as the waveOut driver's does.
  clock_.advance_ms(500);
  EXPECT_EQ(sound_pull_played(&f.t), 100u);
  EXPECT_EQ(sound_pull_resume(&f.t), 1);
  EXPECT_EQ(fake_.opens, 2);
  EXPECT_EQ(fake_.starts, 2);
  EXPECT_EQ(sound_pull_resume(&f.t), 1);  // already running: nothing opened
  EXPECT_EQ(fake_.opens, 2);
  sound_pull_pause(&f.t);
  fake_.refuse = true;
  EXPECT_EQ(sound_pull_resume(&f.t), 0);
  sound_pull_close(&f.t);
  EXPECT_EQ(fake_.closes, 2);
}

TEST_F(PullDriver, InstallsOnlyIntoAnEmptyTable) {
  const VexilSoundDriver saved = vexil_sound_driver;
  vexil_sound_driver = VexilSoundDriver{};
  sound_pull_set_device(nullptr);
  EXPECT_EQ(sound_pull_install(), 0);
  sound_pull_set_device(&kFake);
  EXPECT_EQ(sound_pull_install(), 1);
  EXPECT_EQ(vexil_sound_driver.open, sound_pull_open);
  EXPECT_EQ(vexil_sound_driver.played, sound_pull_played);
  EXPECT_EQ(sound_pull_install(), 0);
  vexil_sound_driver = saved;
}
