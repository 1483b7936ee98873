// The DirectSound driver against a fake device: opening and its debug texts, streaming, the silence
// tail and the dry/restart cycle, cursor readings, the played position, the busy counter, pause,
// resume, rewind and close.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "display/sound_ds.h"
#include "sound_fakes.h"

using soundtest::DebugCapture;
using soundtest::TrackFixture;

namespace {

// Fake sound buffer. mem holds the buffer's bytes, and the counters and lock offsets record what
// the driver asked of it so tests can check afterwards.
struct FakeBuffer {
  std::vector<uint8_t> mem;
  uint32_t flags = 0;
  uint32_t play = 0;  // the play cursor the test moves
  bool playing = false;
  // Release only sets this flag and keeps the memory, so a test can still read a buffer after the
  // driver has closed it.
  bool released = false;
  int plays = 0, stops = 0, set_positions = 0;
  std::vector<uint32_t> lock_offsets;
};

// The whole fake device: switches that make object creation, buffers or locks fail, plus counters
// of calls and of what was handed out. Tests reach it through g_ds because the device callbacks
// are plain function pointers with no context argument.
struct FakeDs {
  int32_t create_error = 0;
  bool reject_global_focus = false;
  bool reject_all_buffers = false;
  bool lock_fails = false;
  int objects_alive = 0;
  int primaries = 0;
  int coop_calls = 0;
  void* coop_window = nullptr;
  // The window handle the fake reports when the driver has to find one; its value 4242 appears in
  // the debug text.
  void* found_window = reinterpret_cast<void*>(static_cast<intptr_t>(4242));
  int position_calls = 0;
  // Readings handed out before the true cursors (play, write).
  std::vector<std::pair<uint32_t, uint32_t>> jitter;
  bool timer_running = false;
  int timer_starts = 0;
  void (*tick)() = nullptr;
  std::vector<std::unique_ptr<FakeBuffer>> buffers;  // sound buffers
  std::vector<std::unique_ptr<FakeBuffer>> primary_buffers;
  // The address of this field serves as the device object, so release can tell the object from a
  // buffer by address.
  int object_token = 0;
  int32_t volume = 0, pan = 0;

  FakeBuffer* last() { return buffers.empty() ? nullptr : buffers.back().get(); }
  // Counts only buffers not yet released, since released buffers stay in the list.
  int buffers_alive() const {
    int n = 0;
    for (const auto& b : buffers) n += b->released ? 0 : 1;
    return n;
  }
};
// Set in SetUp and cleared in TearDown; every fake callback reads through it.
FakeDs* g_ds = nullptr;

FakeBuffer* fb(void* p) { return static_cast<FakeBuffer*>(p); }

// Fails with create_error when that is non-zero; otherwise it counts one more live object.
int32_t fake_create(void** object) {
  if (g_ds->create_error) return g_ds->create_error;
  g_ds->objects_alive++;
  *object = &g_ds->object_token;
  return 0;
}
void fake_release(void* p) {
  if (p == &g_ds->object_token)
    g_ds->objects_alive--;
  else
    fb(p)->released = true;
}
// A null window is refused with -7, the error the window test expects in the debug text.
int32_t fake_coop(void*, void* window) {
  g_ds->coop_calls++;
  g_ds->coop_window = window;
  return window ? 0 : -7;
}
void* fake_find_window() { return g_ds->found_window; }
int32_t fake_create_buffer(void*, const VexilTrack*, uint32_t flags, uint32_t size, void** buffer) {
  // reject_all_buffers fails every request. reject_global_focus fails only requests asking for
  // SOUND_DS_GLOBALFOCUS, which lets a retry without that flag succeed.
  if (g_ds->reject_all_buffers) return -2005401480;
  if (g_ds->reject_global_focus && (flags & SOUND_DS_GLOBALFOCUS)) return -2005401480;
  auto b = std::make_unique<FakeBuffer>();
  // Filling with 0xEE makes bytes the driver never wrote easy to spot, as in the check just past
  // the silence.
  b->mem.assign(size, 0xEE);
  b->flags = flags;
  *buffer = b.get();
  g_ds->buffers.push_back(std::move(b));
  return 0;
}
int32_t fake_start_primary(void*, const VexilTrack*, void** primary) {
  g_ds->primaries++;
  auto b = std::make_unique<FakeBuffer>();
  *primary = b.get();
  g_ds->primary_buffers.push_back(std::move(b));
  return 0;
}
// Queued jitter readings are handed out first, one per call. After that the true play cursor is
// returned, with the write cursor 64 bytes ahead and wrapped at the buffer size.
int32_t fake_get_position(void* buffer, uint32_t* play, uint32_t* write) {
  g_ds->position_calls++;
  if (!g_ds->jitter.empty()) {
    *play = g_ds->jitter.front().first;
    *write = g_ds->jitter.front().second;
    g_ds->jitter.erase(g_ds->jitter.begin());
    return 0;
  }
  FakeBuffer* b = fb(buffer);
  *play = b->play;
  *write = static_cast<uint32_t>((b->play + 64) % b->mem.size());
  return 0;
}
// Splits a lock that runs past the buffer end into two parts, the first up to the end and the
// second from offset 0. With 8192 bytes, 3000 bytes at 6000 give 2192 then 808. Each offset is
// recorded so tests can see where a write began.
int32_t fake_lock(void* buffer, uint32_t offset, uint32_t n, void** p1, uint32_t* n1, void** p2, uint32_t* n2) {
  if (g_ds->lock_fails) return -5;
  FakeBuffer* b = fb(buffer);
  b->lock_offsets.push_back(offset);
  uint32_t size = static_cast<uint32_t>(b->mem.size());
  *p1 = b->mem.data() + offset;
  *n1 = std::min(n, size - offset);
  *p2 = *n1 < n ? b->mem.data() : nullptr;
  *n2 = n - *n1;
  return 0;
}
void fake_unlock(void*, void*, uint32_t, void*, uint32_t) {}
void fake_play(void* buffer) {
  fb(buffer)->playing = true;
  fb(buffer)->plays++;
}
void fake_stop(void* buffer) {
  fb(buffer)->playing = false;
  fb(buffer)->stops++;
}
// Moves the play cursor as the driver asks and counts each call.
void fake_set_position(void* buffer, uint32_t position) {
  fb(buffer)->play = position;
  fb(buffer)->set_positions++;
}
void fake_volume_pan(void*, int32_t volume, int32_t pan, uint32_t) {
  g_ds->volume = volume;
  g_ds->pan = pan;
}
// Keeps the callback so a test can fire a timer tick itself.
bool fake_timer_start(void (*tick)()) {
  g_ds->timer_running = true;
  g_ds->timer_starts++;
  g_ds->tick = tick;
  return true;
}
void fake_timer_stop() { g_ds->timer_running = false; }

// Aggregate initialisation is positional, so these pointers must follow the field order of
// SoundDsDevice.
const SoundDsDevice kFake = {
    fake_create,       fake_release, fake_coop,     fake_find_window,  fake_create_buffer,
    fake_start_primary, fake_get_position, fake_lock, fake_unlock, fake_play,
    fake_stop,         fake_set_position, fake_volume_pan, fake_timer_start, fake_timer_stop,
    soundtest::fake_sleep,
};

class DsDriver : public ::testing::Test {
 protected:
  // The fake clock is installed before any time is read. g_ds is set before the device is handed
  // to the driver, so any callback finds the fake. sound_ds_reset clears whatever a previous test
  // left behind.
  void SetUp() override {
    soundtest::clock_ptr() = &clock_;
    ZLTTimerRead();
    clock_.advance_ms(100);
    g_ds = &fake_;
    sound_ds_reset();
    sound_ds_set_device(&kFake, nullptr);
  }
  void TearDown() override {
    // sound_ds_reset runs while g_ds still points at the fake, so any callback it makes still
    // finds it.
    sound_ds_reset();
    soundtest::clock_ptr() = nullptr;
    g_ds = nullptr;
  }
  // One service pass, past the 10 ms spacing.
  void service() {
    clock_.advance_ms(SOUND_DS_SERVICE_SPACING_MS);
    sound_ds_service();
  }
  testkit::FakeClock clock_;
  FakeDs fake_;
};

}  // namespace

// In these rows the readings settle when the third minus the first is under 1024 for both the play
// and the write cursor. 100 to 1123 is 1023 and settles, while 1124 is 1024 and does not. The
// difference is unsigned, so a cursor that went backwards or wrapped gives a huge value and fails.
TEST(SoundCursors, SettledWhenFirstAndThirdReadingsAreClose) {
  struct Case {
    uint32_t play[3], write[3];
    bool settled;
  } cases[] = {
      {{100, 200, 300}, {700, 800, 900}, true},
      {{100, 600, 1123}, {0, 0, 0}, true},
      {{100, 600, 1124}, {0, 0, 0}, false},
      {{0, 0, 0}, {100, 600, 1124}, false},
      {{500, 400, 300}, {0, 0, 0}, false},     // backwards: a huge unsigned difference
      {{45000, 10, 20}, {0, 0, 0}, false},      // wrapped between readings
      {{7, 7, 7}, {45050, 45050, 45050}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sound_cursors_settled(c.play, c.write), c.settled) << c.play[0] << " " << c.play[2];
}

// The state fields, in row order, work out as buffer size, free bytes, previous play cursor,
// silence start (SOUND_NO_END when none) and silence end. Free grows by the distance from the
// previous cursor: 1000 plus 7000-to-1000 round 8192, which is 2192, gives 3192. A cursor inside
// the silence, or free reaching the size, is dry. Past the silence end counting resumes, so 2000
// plus 3100 gives 5100.
TEST(SoundStream, DryDetection) {
  const uint32_t N = SOUND_NO_END;
  struct Case {
    SoundStreamState before;
    uint32_t play;
    bool dry;
    uint32_t free_after;
  } cases[] = {
      // No silence pending: free space grows by the bytes played, wrapping.
      {{8192, 1000, 0, N, 0}, 3000, false, 4000},
      {{8192, 1000, 7000, N, 0}, 1000, false, 3192},
      {{8192, 6000, 0, N, 0}, 2192, true, 8192},  // everything written has played
      // Silence pending after the data ending at 6000, silence up to 8048.
      {{8192, 2000, 5000, 6000, 8048}, 5999, false, 2999},
      {{8192, 2000, 5000, 6000, 8048}, 6000, true, 2000},
      {{8192, 2000, 5000, 6000, 8048}, 8047, true, 2000},
      {{8192, 2000, 5000, 6000, 8048}, 8100, false, 5100},
      // The silence wraps past the buffer end (7000 .. 1000).
      {{8192, 2000, 6000, 7000, 1000}, 7500, true, 2000},
      {{8192, 2000, 6000, 7000, 1000}, 6500, false, 2500},
  };
  for (const Case& c : cases) {
    SoundStreamState s = c.before;
    EXPECT_EQ(sound_stream_check_dry(&s, c.play), c.dry) << c.play;
    // Free bytes are checked only for rows that are not dry.
    if (!c.dry) {
      EXPECT_EQ(s.free, c.free_after) << c.play;
    }
  }
}

// The state starts at zero. A repeated non-zero reading is advanced by the elapsed time, so 100 ms
// gives 100 bytes, capped at the bytes written. The result never drops below its highest earlier
// value.
TEST(SoundPlayed, ExtrapolatesARepeatedPositionAndNeverGoesBack) {
  SoundPlayedState p{0, 0, 0};
  // 1000 bytes per second.
  struct Step {
    int64_t raw;
    uint32_t total, now, result;
  } steps[] = {
      {-50, 0, 0, 0},          // negative becomes 0
      {0, 1000, 10, 0},        // a repeated 0 is not extrapolated
      {400, 1000, 20, 400},
      {400, 1000, 120, 500},   // repeated: 100 ms later, 100 bytes on
      {400, 1000, 2000, 1000}, // but not beyond what was written
      {300, 1000, 2010, 1000}, // the device cursor jumps back: the highest stays
      {1200, 1500, 2020, 1200},
  };
  for (const Step& s : steps)
    EXPECT_EQ(sound_played_position(&p, s.raw, s.total, s.now, 1000), s.result) << s.now;
}

// try_enter admits only one holder at a time. After enter(nullptr), try_enter is refused until
// leave.
TEST(SoundBusyCounter, AdmitsOneAtATime) {
  SoundBusy b;
  EXPECT_TRUE(b.try_enter());
  EXPECT_FALSE(b.try_enter());
  EXPECT_EQ(b.value(), 1);
  b.leave();
  b.enter(nullptr);
  EXPECT_FALSE(b.try_enter());
  b.leave();
  EXPECT_EQ(b.value(), 0);
}

// The debug text below compares the object and buffer addresses, printed as decimal integers.
TEST_F(DsDriver, OpenCreatesTheObjectAndAHalfSecondBuffer) {
  DebugCapture capture;
  TrackFixture f(22050, true, true);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  FakeBuffer* b = fake_.last();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mem.size(), 45056u);
  EXPECT_EQ(b->flags, SOUND_DS_GLOBALFOCUS | SOUND_DS_GETCURRENTPOSITION2);
  EXPECT_EQ(fake_.objects_alive, 1);
  // No window was set, so the driver asked the fake for one and used found_window for the
  // cooperative level.
  EXPECT_EQ(fake_.coop_window, fake_.found_window);
  EXPECT_TRUE(fake_.timer_running);
  std::string lpds = std::to_string(reinterpret_cast<intptr_t>(&fake_.object_token));
  std::string buf = std::to_string(reinterpret_cast<intptr_t>(b));
  EXPECT_EQ(DebugCapture::text(), "Using DirectSound\n\r\nDirectSound using HWND: 4242\r\nUsing lpDS: " + lpds +
                                      "\r\nCreated sound buffer #:" + buf + "\r\n");
  // Closing the only track stops the timer, releases the object and releases the buffer.
  sound_ds_close(&f.t);
  EXPECT_FALSE(fake_.timer_running);
  EXPECT_EQ(fake_.objects_alive, 0);
  EXPECT_TRUE(b->released);
}

// Rates no device takes never reach DirectSound: the track is refused before any object or buffer.
TEST_F(DsDriver, TracksFasterThanTheHighestRateAreRefusedWithoutAskingTheDevice) {
  TrackFixture faster(SOUND_MAX_RATE + 1, true, false), hostile(16777215, true, true),
      fastest(SOUND_MAX_RATE, false, true);
  EXPECT_EQ(sound_ds_open(&faster.t, 0), 0);
  EXPECT_EQ(sound_ds_open(&hostile.t, 0), 0);
  EXPECT_EQ(fake_.objects_alive, 0);
  EXPECT_TRUE(fake_.buffers.empty());
  // The exact highest rate is still accepted and gets one buffer.
  ASSERT_EQ(sound_ds_open(&fastest.t, 0), 1);
  EXPECT_EQ(fake_.buffers.size(), 1u);
  sound_ds_close(&fastest.t);
}

TEST_F(DsDriver, OpenFlagsAskForPanAndVolumeControl) {
  struct Case {
    uint32_t open_flags, buffer_flags;
  } cases[] = {
      {0x20, 0x18040}, {0x40, 0x18080}, {0x60, 0x180C0}, {0x2000, 0x18000},
  };
  // Each open flag bit turns into the buffer flag bit one place higher, so 0x20 gives 0x40 and
  // 0x40 gives 0x80. These sit on top of 0x18000, present in every row, and 0x2000 adds nothing.
  for (const Case& c : cases) {
    TrackFixture f(11025, false, false);
    ASSERT_EQ(sound_ds_open(&f.t, c.open_flags), 1);
    EXPECT_EQ(fake_.last()->flags, c.buffer_flags) << c.open_flags;
    // Only the volume reaching the fake is compared; the pan is passed but not checked.
    sound_ds_volume_pan(&f.t, -300, 500);
    EXPECT_EQ(fake_.volume, -300);
    sound_ds_close(&f.t);
  }
}

TEST_F(DsDriver, BufferCreationRetriesWithoutGlobalFocusThenGivesUp) {
  fake_.reject_global_focus = true;
  TrackFixture f(11025, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  // The first request asked for global focus and was refused. The retry drops SOUND_DS_GLOBALFOCUS
  // and keeps SOUND_DS_GETCURRENTPOSITION2.
  EXPECT_EQ(fake_.last()->flags, SOUND_DS_GETCURRENTPOSITION2);
  sound_ds_close(&f.t);

  DebugCapture capture;
  fake_.reject_all_buffers = true;
  TrackFixture g(11025, false, false);
  EXPECT_EQ(sound_ds_open(&g.t, 0), 0);
  // The refused buffer's error is written to the debug text as a signed decimal number.
  EXPECT_NE(DebugCapture::text().find("Unable to create sound buffer - Error #: -2005401480\r\n"), std::string::npos);
  EXPECT_EQ(fake_.objects_alive, 0);  // the driver's object goes with the failure
}

TEST_F(DsDriver, AnObjectThatCannotBeCreatedFailsTheOpen) {
  DebugCapture capture;
  fake_.create_error = -2005401590;
  TrackFixture f(11025, false, false);
  EXPECT_EQ(sound_ds_open(&f.t, 0), 0);
  EXPECT_EQ(DebugCapture::text(), "Using DirectSound\n\r\nUnable to create DirectSound object - error #: -2005401590\r\n");
  EXPECT_FALSE(fake_.timer_running);
}

TEST_F(DsDriver, AFailingOpenKeepsAnObjectOtherTracksStillUse) {
  TrackFixture f(11025, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  fake_.reject_all_buffers = true;
  TrackFixture g(11025, false, false);
  EXPECT_EQ(sound_ds_open(&g.t, 0), 0);
  // The object created for f survives g's failed open and goes only when f closes.
  EXPECT_EQ(fake_.objects_alive, 1);
  sound_ds_close(&f.t);
  EXPECT_EQ(fake_.objects_alive, 0);
}

TEST_F(DsDriver, PlaysOutThenAQuarterBufferOfSilenceThenStopsAndRestartsAtZero) {
  TrackFixture f(16000, false, false);  // 16000 bytes per second: an 8192-byte buffer
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  FakeBuffer* b = fake_.last();
  ASSERT_EQ(b->mem.size(), 8192u);

  // The first service pass writes at offset 0, starts the buffer and sets up the primary buffer.
  f.put(TrackFixture::pattern(6002));
  service();
  EXPECT_TRUE(b->playing);
  EXPECT_EQ(fake_.primaries, 1);
  EXPECT_EQ(f.t.queued, 2u);  // multiples of 4 only
  EXPECT_EQ(std::vector<uint8_t>(b->mem.begin(), b->mem.begin() + 6000), TrackFixture::pattern(6000));
  uint32_t last = sound_ds_played(&f.t);

  // Played 3000 bytes: 5000 free, not yet four fifths: nothing happens.
  b->play = 3000;
  service();
  // Only the first write has happened, so exactly one lock offset is recorded.
  EXPECT_EQ(b->lock_offsets.size(), 1u);
  EXPECT_EQ(f.t.restart, 0u);

  // Played 5000: fewer than a fifth left: the remaining 2 ring bytes, then a quarter of silence.
  b->play = 5000;
  service();
  ASSERT_EQ(b->lock_offsets.size(), 2u);
  // The second write starts where the first ended, at 6000, with the two leftover bytes. 2048
  // bytes of 0x80 follow, a quarter of 8192, and the byte after them still holds the 0xEE fill.
  EXPECT_EQ(b->lock_offsets[1], 6000u);
  EXPECT_EQ(b->mem[6000], TrackFixture::pattern(2, 6000)[0]);
  EXPECT_EQ(b->mem[6001], TrackFixture::pattern(2, 6000)[1]);
  for (uint32_t i = 6002; i < 6002 + 2048; ++i) ASSERT_EQ(b->mem[i], 0x80) << i;
  EXPECT_EQ(b->mem[6002 + 2048], 0xEE);
  EXPECT_EQ(f.t.queued, 0u);
  EXPECT_EQ(f.t.restart, 1u);
  EXPECT_TRUE(b->playing);
  // The restart counter is cleared so the next check sees only a new increment.
  f.t.restart = 0;

  // Data arriving while the silence is pending waits.
  f.put(TrackFixture::pattern(100, 9000));
  b->play = 5800;
  // Cursor 5800 has not reached the silence that starts at 6002, so nothing stops and nothing is
  // locked.
  service();
  EXPECT_EQ(b->lock_offsets.size(), 2u);
  uint32_t p = sound_ds_played(&f.t);
  EXPECT_GE(p, last);
  last = p;

  // The cursor enters the silence: the buffer ran dry and stops at position 0...
  b->play = 6100;
  // The advance makes the service due, so the played-position call below runs it.
  clock_.advance_ms(SOUND_DS_SERVICE_SPACING_MS);
  p = sound_ds_played(&f.t);  // the played position runs the service
  EXPECT_EQ(f.t.restart, 1u);
  EXPECT_GE(b->stops, 1);
  EXPECT_GE(b->set_positions, 1);
  // ...and the waiting data restarts it at position 0 in the same pass.
  ASSERT_EQ(b->lock_offsets.size(), 3u);
  // The restart writes the waiting 100 bytes from offset 0 and plays again, which makes plays 2.
  EXPECT_EQ(b->lock_offsets[2], 0u);
  EXPECT_TRUE(b->playing);
  EXPECT_EQ(b->plays, 2);
  EXPECT_EQ(fake_.primaries, 1);  // the primary buffer is set up once
  EXPECT_EQ(std::vector<uint8_t>(b->mem.begin(), b->mem.begin() + 100), TrackFixture::pattern(100, 9000));
  EXPECT_GE(p, last);
  EXPECT_EQ(p, 6002u);  // everything before the restart counts as heard
  sound_ds_close(&f.t);
}

TEST_F(DsDriver, StoppedWithNothingQueuedStaysStopped) {
  TrackFixture f(16000, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  // Fewer than 4 bytes are queued, so there is no whole write and the buffer neither locks nor
  // starts.
  f.put(TrackFixture::pattern(3));
  service();
  EXPECT_FALSE(fake_.last()->playing);
  EXPECT_TRUE(fake_.last()->lock_offsets.empty());
  sound_ds_close(&f.t);
}

TEST_F(DsDriver, PlayedPositionNeverDecreasesWhenTheCursorJumpsAround) {
  // A 1 << 16-byte ring feeds an 8192-byte buffer. The fixed seed makes every run take the same
  // steps.
  TrackFixture f(16000, false, false, 1 << 16);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  FakeBuffer* b = fake_.last();
  std::mt19937 rng(12345);
  uint32_t last = 0;
  uint32_t written = 0;
  for (int i = 0; i < 2000; ++i) {
    if (rng() % 3 == 0) {
      uint32_t n = rng() % 3000;
      // Data is added only while it still fits in the ring, and written counts every byte handed
      // over.
      if (f.t.queued + n < f.ring.size()) {
        f.put(TrackFixture::pattern(n, written));
        written += n;
      }
    }
    uint32_t r = rng() % 10;
    // Of ten draws about seven move the cursor forward by under 900 bytes, two move it back by
    // under 300, and one leaves it. Clock steps of 0 to 29 ms let some calls fall inside the
    // service spacing.
    if (r < 7) {
      b->play = (b->play + rng() % 900) % 8192;  // forwards
    }
    else if (r < 9) {
      b->play = (b->play + 8192 - rng() % 300) % 8192;  // a glitch backwards
    }
    clock_.advance_ms(rng() % 30);
    uint32_t p = sound_ds_played(&f.t);
    ASSERT_GE(p, last) << "step " << i;
    // The played count may never fall and may never pass the bytes given.
    ASSERT_LE(p, written) << "step " << i;
    last = p;
  }
  sound_ds_rewind(&f.t);
  // After the rewind the played count starts again from 0.
  EXPECT_EQ(sound_ds_played(&f.t), 0u);
  sound_ds_close(&f.t);
}

TEST_F(DsDriver, CursorsAreReadAgainUntilTheReadingsAgree) {
  TrackFixture f(16000, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  FakeBuffer* b = fake_.last();
  f.put(TrackFixture::pattern(4000));
  service();
  ASSERT_TRUE(b->playing);
  b->play = 1000;
  // First round: play cursors 0 and 5000 disagree; the second round agrees on 1000.
  fake_.jitter = {{0, 64}, {2500, 2564}, {5000, 5064}};
  fake_.position_calls = 0;
  service();
  EXPECT_EQ(fake_.position_calls, 6);
  // The settled cursor was used: 1000 bytes played, the rest still to play.
  EXPECT_EQ(sound_ds_played(&f.t), 1000u);
  sound_ds_close(&f.t);
}

TEST_F(DsDriver, TheServiceKeepsOutWhileAnotherCallIsInsideAndRunsAtMostEvery10ms) {
  TrackFixture f(16000, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  f.put(TrackFixture::pattern(4000));
  // While another holder is inside, the service changes nothing and leaves the counter at 1.
  sound_ds_busy().enter(nullptr);
  service();
  EXPECT_EQ(f.t.queued, 4000u);
  EXPECT_EQ(sound_ds_busy().value(), 1);
  sound_ds_busy().leave();
  // The timer's callback is the service.
  clock_.advance_ms(10);
  // The tick stored by the fake timer runs the service once the spacing has passed.
  fake_.tick();
  EXPECT_EQ(f.t.queued, 0u);
  // Within 10 ms of the last pass nothing runs.
  f.put(TrackFixture::pattern(100));
  fake_.last()->play = 4000;
  // 5 ms after the last pass is too soon; 5 more reach 10 ms and the pass runs.
  clock_.advance_ms(5);
  sound_ds_service();
  EXPECT_EQ(f.t.queued, 100u);
  clock_.advance_ms(5);
  sound_ds_service();
  EXPECT_EQ(f.t.queued, 0u);
  EXPECT_EQ(sound_ds_busy().value(), 0);
  sound_ds_close(&f.t);
}

TEST_F(DsDriver, ALockFailureWritesNothingButStartsTheBuffer) {
  TrackFixture f(16000, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  f.put(TrackFixture::pattern(4000));
  fake_.lock_fails = true;
  // With the lock failing no bytes leave the queue, yet the buffer is started, so the played count
  // stays 0.
  service();
  EXPECT_EQ(f.t.queued, 4000u);
  EXPECT_TRUE(fake_.last()->playing);
  EXPECT_EQ(sound_ds_played(&f.t), 0u);
  fake_.lock_fails = false;
  service();
  EXPECT_EQ(f.t.queued, 0u);
  sound_ds_close(&f.t);
}

TEST_F(DsDriver, PauseDropsTheBufferAndObjectResumeMakesThemAgain) {
  TrackFixture f(16000, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  f.put(TrackFixture::pattern(4000));
  service();
  fake_.last()->play = 1000;
  clock_.advance_ms(SOUND_DS_SERVICE_SPACING_MS);
  uint32_t before = sound_ds_played(&f.t);
  EXPECT_EQ(before, 1000u);
  FakeBuffer* old = fake_.last();
  // Pausing the only track releases its buffer and the object.
  sound_ds_pause(&f.t);
  EXPECT_TRUE(old->released);
  EXPECT_EQ(fake_.objects_alive, 0);
  // Paused: everything written counts as heard.
  EXPECT_EQ(sound_ds_played(&f.t), 4000u);
  f.put(TrackFixture::pattern(100));
  // While paused, the service takes nothing from the queue.
  service();
  EXPECT_EQ(f.t.queued, 100u);

  // Resuming makes a new object and buffer for the paused track.
  ASSERT_EQ(sound_ds_resume(&f.t), 1);
  // At once after the resume (the service is not due yet) the new, empty buffer holds nothing unplayed.
  EXPECT_EQ(sound_ds_played(&f.t), 4000u);
  EXPECT_EQ(fake_.objects_alive, 1);
  EXPECT_EQ(fake_.buffers_alive(), 1);
  EXPECT_EQ(sound_ds_resume(&f.t), 1);  // resuming a track that has its buffer changes nothing
  service();
  EXPECT_EQ(f.t.queued, 0u);
  EXPECT_TRUE(fake_.last()->playing);
  EXPECT_EQ(fake_.primaries, 2);  // a new object gets its primary format again
  EXPECT_GE(sound_ds_played(&f.t), 4000u);

  sound_ds_pause(&f.t);
  // With object creation failing, resume returns 0, and close still leaves no live object.
  fake_.create_error = -1;
  EXPECT_EQ(sound_ds_resume(&f.t), 0);
  sound_ds_close(&f.t);
  EXPECT_EQ(fake_.objects_alive, 0);
}

TEST_F(DsDriver, TheObjectAndTimerLastUntilTheLastTrackCloses) {
  // Two tracks share one object and one timer, and the timer is started once.
  TrackFixture a(16000, false, false), b(11025, true, false);
  ASSERT_EQ(sound_ds_open(&a.t, 0), 1);
  ASSERT_EQ(sound_ds_open(&b.t, 0), 1);
  EXPECT_EQ(fake_.timer_starts, 1);
  sound_ds_close(&a.t);
  EXPECT_TRUE(fake_.timer_running);
  EXPECT_EQ(fake_.objects_alive, 1);
  b.put(TrackFixture::pattern(400));
  service();
  EXPECT_EQ(b.t.queued, 0u);
  sound_ds_close(&b.t);
  EXPECT_FALSE(fake_.timer_running);
  EXPECT_EQ(fake_.objects_alive, 0);
  sound_ds_close(&b.t);  // a second close finds nothing to do
}

TEST_F(DsDriver, AGivenObjectIsNeverReleased) {
  // objects_alive is set to 1 for the given object, so any release of it would show as 0 at the
  // end. No cooperative level is set for a given object.
  sound_ds_set_device(&kFake, &fake_.object_token);
  fake_.objects_alive = 1;
  TrackFixture f(16000, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  EXPECT_EQ(fake_.coop_calls, 0);
  sound_ds_pause(&f.t);
  ASSERT_EQ(sound_ds_resume(&f.t), 1);
  sound_ds_close(&f.t);
  EXPECT_EQ(fake_.objects_alive, 1);
}

TEST_F(DsDriver, RewindEmptiesTheRingAndStartsCountingAgain) {
  TrackFixture f(16000, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  f.put(TrackFixture::pattern(7000));
  service();
  fake_.last()->play = 2000;
  clock_.advance_ms(SOUND_DS_SERVICE_SPACING_MS);
  EXPECT_EQ(sound_ds_played(&f.t), 2000u);
  f.put(TrackFixture::pattern(500));
  // Rewind is called with 500 bytes still queued. All of them are dropped, the buffer stops with
  // its cursor at 0, and the played count restarts at 0.
  sound_ds_rewind(&f.t);
  EXPECT_EQ(f.t.queued, 0u);
  EXPECT_EQ(f.t.play_pos, f.t.write_pos);
  EXPECT_FALSE(fake_.last()->playing);
  EXPECT_EQ(fake_.last()->play, 0u);
  EXPECT_EQ(sound_ds_played(&f.t), 0u);
  f.put(TrackFixture::pattern(1000));
  service();
  // After the rewind, the next write begins at buffer offset 0.
  EXPECT_EQ(fake_.last()->lock_offsets.back(), 0u);
  sound_ds_close(&f.t);
}

TEST_F(DsDriver, TheSoundWindowIsUsedAtOnceOrAtCreation) {
  DebugCapture capture;
  void* w = reinterpret_cast<void*>(static_cast<intptr_t>(77));
  // With no object yet, setting the window only stores it. The open then uses this window instead
  // of the found one.
  sound_ds_set_window(w);
  EXPECT_EQ(fake_.coop_calls, 0);
  TrackFixture f(16000, false, false);
  ASSERT_EQ(sound_ds_open(&f.t, 0), 1);
  EXPECT_EQ(fake_.coop_window, w);
  DebugCapture::text().clear();
  sound_ds_set_window(nullptr);  // the fake refuses a null window
  // With an object alive the new window is applied at once. The fake's -7 refusal is logged, and
  // then the handle is printed as 0.
  EXPECT_EQ(DebugCapture::text(), "Unable to set cooperative level - Error #: -7\r\nDirectSound using HWND: 0\r\n");
  sound_ds_close(&f.t);
  sound_ds_set_window(nullptr);
}
