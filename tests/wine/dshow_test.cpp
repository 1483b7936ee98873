// The DirectShow readers on AVI files muxed by GStreamer: frames against avidemux + videoconvert's BGRA,
// sound against sox's raw samples, repeated opening, opening on a second thread, and going back to frame
// 0 after reading to the end. Every test runs under a watchdog, so a stuck graph fails instead of hanging.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/dshow/dshow.h"
#include "media/vfw/dib.h"
#include "support/testkit.h"
#include "wine/player_process.h"

#ifdef VEXIL_DSHOW_DIR

namespace {

std::string file(const std::string& name) { return wine_test::windows_path(std::string(VEXIL_DSHOW_DIR) + "/" + name); }

// Ends the process when a test body does not finish in time (a stuck graph cannot be unblocked).
class Watchdog {
 public:
  explicit Watchdog(DWORD ms) {
    done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ms] {
      if (WaitForSingleObject(done_, ms) == WAIT_TIMEOUT) {
        std::fprintf(stderr, "watchdog: %s did not finish within %lu ms\n",
                     ::testing::UnitTest::GetInstance()->current_test_info()->name(), static_cast<unsigned long>(ms));
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
      }
    });
  }
  ~Watchdog() {
    SetEvent(done_);
    thread_.join();
    CloseHandle(done_);
  }

 private:
  HANDLE done_;
  std::thread thread_;
};

struct Reference {
  const char* name;
  int32_t width, height;
  uint32_t frames, rate_num, rate_den;
  bool sound;
  int32_t sound_rate, sound_bits, sound_channels;
};

// The rate is 10^7 over the stream's average frame period in lowest terms (15 per second is kept as a
// period of 666,667 units).
const Reference kFiles[] = {
    {"rgb24", 66, 50, 9, 10000000, 666667, true, 22050, 16, 2},
    {"rgb32", 30, 20, 12, 25, 1, true, 11025, 8, 1},
    {"silent", 17, 16, 5, 10, 1, false, 0, 0, 0},
};

// The reader's current frame as BGRA rows, top row first (the alpha byte set to 255).
std::vector<uint8_t> frame_bgra(const DsVideoReader* r) {
  DibFrame f;
  if (!r->packed || !dib_parse(r->packed, r->packed_size, &f)) return {};
  std::vector<uint8_t> scratch(dib_picture_scratch(f) + 1);
  ptrdiff_t pitch = 0;
  const uint8_t* top = dib_picture(r->packed, f, scratch.data(), &pitch);
  std::vector<uint8_t> out(static_cast<size_t>(f.width) * f.height * 4);
  for (int32_t y = 0; y < f.height; ++y) {
    const uint8_t* row = top + y * pitch;
    for (int32_t x = 0; x < f.width; ++x) {
      uint8_t* o = &out[(static_cast<size_t>(y) * f.width + x) * 4];
      if (f.picture_bits == 24) {
        std::memcpy(o, row + 3 * x, 3);
      } else {
        std::memcpy(o, row + 4 * x, 3);
      }
      o[3] = 255;
    }
  }
  return out;
}

std::vector<uint8_t> reference_frame(const std::vector<uint8_t>& all, const Reference& ref, uint32_t i) {
  const size_t size = static_cast<size_t>(ref.width) * ref.height * 4;
  std::vector<uint8_t> out(all.begin() + i * size, all.begin() + (i + 1) * size);
  for (size_t k = 3; k < out.size(); k += 4) out[k] = 255;
  return out;
}

TEST(DirectShow, FramesMatchGStreamer) {
  Watchdog dog(120000);
  for (const Reference& ref : kFiles) {
    SCOPED_TRACE(ref.name);
    const std::vector<uint8_t> frames = testkit::read_file(file(std::string(ref.name) + ".bgra"));
    ASSERT_EQ(static_cast<size_t>(ref.width) * ref.height * 4 * ref.frames, frames.size());
    DsVideoReader* r = ds_video_open(file(std::string(ref.name) + ".avi").c_str());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(ref.width, r->width);
    EXPECT_EQ(ref.height, r->height);
    EXPECT_EQ(ref.frames, r->frame_count);
    EXPECT_EQ(ref.rate_num, r->rate_numerator);
    EXPECT_EQ(ref.rate_den, r->rate_denominator);
    EXPECT_EQ(ref.sound, r->has_sound != 0);
    EXPECT_EQ(0, r->has_alpha);
    EXPECT_EQ(r->file_size / ref.frames, r->frame_bytes);
    for (uint32_t i = 0; i < ref.frames; ++i) {
      EXPECT_TRUE(ds_video_next(r)) << i;
      ASSERT_EQ(reference_frame(frames, ref, i), frame_bgra(r)) << "frame " << i;
    }
    ds_video_close(r);
  }
}

TEST(DirectShow, SoundMatchesSox) {
  Watchdog dog(120000);
  for (const Reference& ref : kFiles) {
    SCOPED_TRACE(ref.name);
    DsSoundReader* r = ds_sound_open(file(std::string(ref.name) + ".avi").c_str());
    if (!ref.sound) {
      EXPECT_EQ(nullptr, r);
      ds_sound_close(r);
      continue;
    }
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(ref.sound_rate, r->rate);
    EXPECT_EQ(ref.sound_bits, r->bits);
    EXPECT_EQ(ref.sound_channels, r->channels);
    const std::vector<uint8_t> pcm = testkit::read_file(file(std::string(ref.name) + ".pcm"));
    EXPECT_EQ(pcm.size(), r->total_bytes);
    std::vector<uint8_t> got(pcm.size() + 64, 0xEE);
    // Odd request sizes cross sample boundaries.
    size_t at = 0;
    while (at < pcm.size()) {
      const uint32_t n = ds_sound_read(r, got.data() + at, 1001);
      if (n == 0) break;
      at += n;
    }
    EXPECT_EQ(pcm.size(), at);
    const size_t differs = std::mismatch(pcm.begin(), pcm.end(), got.begin()).first - pcm.begin();
    EXPECT_EQ(pcm.size(), differs) << "first difference at byte " << differs;
    EXPECT_EQ(0xEE, got[pcm.size()]);
    // Past the end nothing more is counted; after a reset the same bytes come again.
    EXPECT_EQ(0u, ds_sound_read(r, got.data(), 16));
    ds_sound_reset(r);
    std::vector<uint8_t> again(pcm.size());
    EXPECT_EQ(pcm.size(), ds_sound_read(r, again.data(), static_cast<uint32_t>(again.size())));
    EXPECT_EQ(pcm, again);
    ds_sound_close(r);
  }
}

TEST(DirectShow, BackToFrameZeroAfterTheEnd) {
  Watchdog dog(120000);
  const Reference& ref = kFiles[0];
  const std::vector<uint8_t> frames = testkit::read_file(file("rgb24.bgra"));
  DsVideoReader* r = ds_video_open(file("rgb24.avi").c_str());
  ASSERT_NE(nullptr, r);
  for (uint32_t i = 0; i < ref.frames; ++i) ds_video_next(r);
  // Beyond the last frame no new sample comes and the last frame stays.
  EXPECT_FALSE(ds_video_next(r));
  EXPECT_EQ(reference_frame(frames, ref, ref.frames - 1), frame_bgra(r));
  for (uint32_t target : {0u, 4u, 2u, 0u}) {
    ds_video_set_frame(r, target);
    EXPECT_TRUE(ds_video_next(r)) << target;
    EXPECT_EQ(reference_frame(frames, ref, target), frame_bgra(r)) << target;
  }
  ds_video_close(r);
}

TEST(DirectShow, RepeatedOpenAndClose) {
  Watchdog dog(180000);
  for (int i = 0; i < 25; ++i) {
    DsVideoReader* v = ds_video_open(file("rgb24.avi").c_str());
    ASSERT_NE(nullptr, v) << i;
    if (i % 2) {
      EXPECT_TRUE(ds_video_next(v));  // closing with a sample held and with none
    }
    ds_video_close(v);
    DsSoundReader* s = ds_sound_open(file("rgb24.avi").c_str());
    ASSERT_NE(nullptr, s) << i;
    uint8_t buffer[100];
    if (i % 3) {
      EXPECT_EQ(100u, ds_sound_read(s, buffer, 100));
    }
    ds_sound_close(s);
  }
}

TEST(DirectShow, OpenOnASecondThread) {
  Watchdog dog(120000);
  const Reference& ref = kFiles[1];
  const std::vector<uint8_t> frames = testkit::read_file(file("rgb32.bgra"));
  std::vector<uint8_t> last;
  uint32_t count = 0;
  std::thread worker([&] {
    DsVideoReader* r = ds_video_open(file("rgb32.avi").c_str());
    if (!r) return;
    count = r->frame_count;
    for (uint32_t i = 0; i < count; ++i) ds_video_next(r);
    last = frame_bgra(r);
    ds_video_close(r);
  });
  worker.join();
  EXPECT_EQ(ref.frames, count);
  EXPECT_EQ(reference_frame(frames, ref, ref.frames - 1), last);
}

TEST(DirectShow, RefusesWhatItCannotRead) {
  Watchdog dog(60000);
  EXPECT_EQ(nullptr, ds_video_open(file("missing.avi").c_str()));
  EXPECT_EQ(nullptr, ds_video_open(file("stereo16.wav").c_str()));  // no video stream
  EXPECT_EQ(nullptr, ds_video_open(""));
  EXPECT_EQ(nullptr, ds_sound_open(nullptr));
}

}  // namespace

#endif  // VEXIL_DSHOW_DIR
