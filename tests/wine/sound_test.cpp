// The waveOut and DirectSound drivers on the system's sound device: a track fed like the runtime feeds
// it plays to the end with a played position that never goes back; the DirectSound timer keeps the
// device fed while the caller is busy; without a sound device both drivers refuse the track cleanly.
//
// The environment variable VEXIL_SOUND_EXPECT=none says that the run has no sound server; the tests
// then check the refusals instead.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/sound_ds.h"
#include "display/timer.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"

namespace {

bool expect_no_device() {
  const char* e = std::getenv("VEXIL_SOUND_EXPECT");
  return e && std::strcmp(e, "none") == 0;
}

// A 22050 Hz 16-bit stereo track with a ring of a second and a half.
struct ToneTrack {
  static constexpr uint32_t kRate = 22050;
  std::vector<uint8_t> ring;
  VexilTrack t;
  double phase = 0;
  ToneTrack() : ring(kRate * 4 * 3 / 2 & ~4095u, 0) {
    std::memset(&t, 0, sizeof(t));
    t.ring_base = ring.data();
    t.ring_end = ring.data() + ring.size();
    t.play_pos = t.write_pos = t.ring_base;
    t.bytes_per_second = kRate * 4;
    t.pcm_size = static_cast<uint32_t>(ring.size());
    t.play_rate = kRate;
    t.is_16bit = 1;
    t.is_stereo = 1;
  }
  // Appends n bytes (a multiple of 4) of a 1 kHz tone.
  void put(uint32_t n) {
    for (uint32_t i = 0; i < n / 4; ++i) {
      int16_t v = static_cast<int16_t>(std::lround(12000 * std::sin(phase)));
      phase += 2 * 3.14159265358979323846 * 1000 / kRate;
      for (int k = 0; k < 4; ++k) {
        *t.write_pos++ = static_cast<uint8_t>(k % 2 ? (v >> 8) & 0xFF : v & 0xFF);
        if (t.write_pos == t.ring_end) t.write_pos = t.ring_base;
      }
    }
    vexil_track_queue_add(&t, n / 4 * 4);
  }
};

struct DriverCase {
  const char* name;
  bool dsound;
};
const DriverCase kDrivers[] = {{"waveOut", false}, {"DirectSound", true}};

// Installs one driver; selection is final for a process, so the tests clear the table in between.
bool select(const DriverCase& d) {
  vexil_sound_driver = VexilSoundDriver{};
  sound_ds_reset();
  return d.dsound ? VexilSelectDirectSound(nullptr) != 0 : VexilSelectWaveOut() != 0;
}

}  // namespace

TEST(WineSound, SelectionIsFinal) {
  vexil_sound_driver = VexilSoundDriver{};
  ASSERT_EQ(VexilSelectWaveOut(), 1);
  EXPECT_EQ(VexilSelectWaveOut(), 0);
  EXPECT_EQ(VexilSelectDirectSound(nullptr), 0);  // the installed driver is not DirectSound
  vexil_sound_driver = VexilSoundDriver{};
  ASSERT_EQ(VexilSelectDirectSound(nullptr), 1);
  EXPECT_EQ(VexilSelectDirectSound(nullptr), 1);
  EXPECT_EQ(VexilSelectWaveOut(), 0);
  vexil_sound_driver = VexilSoundDriver{};
}

TEST(WineSound, EachDriverPlaysATrackToTheEnd) {
  if (expect_no_device()) GTEST_SKIP() << "no sound server in this run";
  for (const DriverCase& d : kDrivers) {
    SCOPED_TRACE(d.name);
    ASSERT_TRUE(select(d));
    ToneTrack tone;
    ASSERT_EQ(vexil_sound_driver.open(&tone.t, 0), 1);
    const uint32_t total = tone.t.bytes_per_second;  // one second
    uint32_t produced = 0, last = 0;
    uint32_t start = ZLTTimerRead();
    while (ZLTTimerRead() - start < 6000) {
      uint32_t played = vexil_sound_driver.played(&tone.t);
      ASSERT_GE(played, last);
      ASSERT_LE(played, produced);
      last = played;
      if (produced >= total && played >= total) break;
      uint32_t room = tone.t.pcm_size - vexil_track_queued(&tone.t);
      if (produced < total && room > 8192) {
        uint32_t n = std::min<uint32_t>(total - produced, 4096);
        tone.put(n);
        produced += n;
      }
      vexil_sound_driver.service();
      Sleep(5);
    }
    EXPECT_EQ(last, total);
    vexil_sound_driver.rewind(&tone.t);
    EXPECT_EQ(vexil_sound_driver.played(&tone.t), 0u);
    vexil_sound_driver.close(&tone.t);
  }
  vexil_sound_driver = VexilSoundDriver{};
}

TEST(WineSound, TheDirectSoundTimerFeedsTheDeviceWhileTheCallerIsBusy) {
  if (expect_no_device()) GTEST_SKIP() << "no sound server in this run";
  ASSERT_TRUE(select(kDrivers[1]));
  ToneTrack tone;
  ASSERT_EQ(vexil_sound_driver.open(&tone.t, 0), 1);
  tone.put(tone.t.bytes_per_second);  // a second of sound, more than the half-second buffer holds
  // No service call from this thread (asking for the played position would make one): only the 75 ms
  // timer moves data to the device, within 2 s on a quiet machine; a loaded one gets longer.
  Sleep(2000);
  for (int i = 0; i < 40 && vexil_track_queued(&tone.t) != 0; ++i) Sleep(100);
  EXPECT_EQ(vexil_track_queued(&tone.t), 0u);
  EXPECT_GT(vexil_sound_driver.played(&tone.t), tone.t.bytes_per_second / 2);
  // Pause and resume keep the count; after the resume it counts everything written as heard.
  vexil_sound_driver.pause(&tone.t);
  uint32_t paused = vexil_sound_driver.played(&tone.t);
  EXPECT_EQ(paused, tone.t.bytes_per_second);
  ASSERT_EQ(vexil_sound_driver.resume(&tone.t), 1);
  EXPECT_GE(vexil_sound_driver.played(&tone.t), paused);
  vexil_sound_driver.close(&tone.t);
  vexil_sound_driver = VexilSoundDriver{};
}

TEST(WineSound, WithoutASoundDeviceBothDriversRefuseTheTrack) {
  if (!expect_no_device()) GTEST_SKIP() << "this run has a sound server";
  for (const DriverCase& d : kDrivers) {
    SCOPED_TRACE(d.name);
    if (!select(d)) continue;  // no DirectSound at all: refused before any track
    ToneTrack tone;
    tone.put(8192);
    EXPECT_EQ(vexil_sound_driver.open(&tone.t, 0), 0);
    // A refused track is left alone: the service takes nothing from its ring.
    vexil_sound_driver.service();
    EXPECT_EQ(vexil_track_queued(&tone.t), 8192u);
  }
  vexil_sound_driver = VexilSoundDriver{};
}
