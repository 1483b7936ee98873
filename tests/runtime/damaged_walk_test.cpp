// Every movie of the damaged corpus through the runtime the way the player walks it, with a sound
// driver that hears at once whatever is queued: each is refused at the open or plays to its end, within
// a bound on the calls, without touching memory outside its buffers (the ASan build checks that).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/movie.h"
#include "runtime/sound_driver.h"
#include "runtime/vexil.h"
#include "support/damaged_movies.h"
#include "support/testkit.h"

namespace {

// Takes everything queued at once; heard is everything written.
void drain(VexilTrack* t) {
  const uint32_t n = vexil_track_queued(t);
  const uint32_t ring = static_cast<uint32_t>(t->ring_end - t->ring_base);
  if (ring) t->play_pos = t->ring_base + (static_cast<uint32_t>(t->play_pos - t->ring_base) + n) % ring;
  vexil_track_queue_take(t, n);
}
std::vector<VexilTrack*>& open_tracks() {
  static std::vector<VexilTrack*> tracks;
  return tracks;
}
void service() {
  for (VexilTrack* t : open_tracks()) drain(t);
}
int32_t open(VexilTrack* t, uint32_t) {
  open_tracks().push_back(t);
  return 1;
}
void close(VexilTrack* t) {
  auto& v = open_tracks();
  v.erase(std::remove(v.begin(), v.end(), t), v.end());
}
uint32_t played(VexilTrack* t) {
  drain(t);
  return t->written_total;
}
void nothing(VexilTrack*) {}
int32_t resume(VexilTrack*) { return 1; }
void volume_pan(VexilTrack*, int32_t, int32_t) {}

// Installs the draining driver for the test and takes it away again.
class DrainingDriver {
 public:
  DrainingDriver() : saved_(vexil_sound_driver) {
    vexil_sound_driver = {service, open, close, played, nothing, nothing, resume, volume_pan};
  }
  ~DrainingDriver() {
    vexil_sound_driver = saved_;
    open_tracks().clear();
  }

 private:
  VexilSoundDriver saved_;
};

TEST(DamagedMovies, EachIsRefusedOrPlaysToItsEnd) {
  testkit::ScratchDir dir;
  std::string error;
  const std::vector<testkit::DamagedMovie> corpus = testkit::make_damaged_movies(dir.path(""), &error);
  ASSERT_GE(corpus.size(), 100u) << error;
  DrainingDriver driver;
  VexilSetFrameRate(0);  // no waiting between frames
  int opened = 0;
  for (const testkit::DamagedMovie& d : corpus) {
    SCOPED_TRACE(d.name + ": " + d.what);
    VexilMovie* m = VexilOpen(dir.path(d.name).c_str(), VEXIL_ALL_TRACKS | VEXIL_OVERRIDE_RATE, 0);
    if (!m) continue;
    ++opened;
    // A picture the runtime accepts the size of is bound; a larger one is decoded without a binding.
    const uint64_t pitch = (uint64_t{m->width} + 7) & ~uint64_t{7};
    std::vector<uint8_t> picture;
    if (pitch * m->height <= (64u << 20)) {
      picture.resize(static_cast<size_t>(pitch * std::max<uint32_t>(m->height, 1)));
      VexilSetOutputBuffer(m, 0, 0, static_cast<int32_t>(pitch), static_cast<int32_t>(m->height),
                           picture.data(), 0);
    }
    // Two passes of the frames at most: a movie that keeps going past that has not ended.
    const uint64_t bound = 2 * static_cast<uint64_t>(std::min<uint32_t>(m->frame_count, 1000)) + 4;
    uint64_t steps = 0;
    for (; steps < bound && !m->read_failed; ++steps) {
      VexilDecodeFrame(m);
      while (VexilNextChangedRect(m, VEXIL_RECTS_MERGED)) {
      }
      if (m->current_frame + 1 >= m->frame_count) break;
      VexilAdvanceFrame(m);
      for (int w = 0; w < 100000 && VexilShouldWait(m); ++w) {
      }
    }
    EXPECT_LT(steps, bound) << "the walk did not end";
    VexilClose(m);
  }
  VexilSetFrameRate(-1);
  std::printf("[  NOTE    ] %zu damaged movies, %d opened\n", corpus.size(), opened);
}

}  // namespace
