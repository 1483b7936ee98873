// A fake QuickTime platform for tests: movies registered by file name are tables of sample times and
// sizes; showing a frame paints a pattern that names the sample; the sound exporter writes 'snd '
// resources with a standard, extended or compressed header over samples a formula gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/quicktime/qt_platform.h"

namespace qt_fake {

struct Track {
  uint32_t media_type = qt_fourcc("vide");     // 'vide', 'soun' or another kind ('text')
  uint32_t characteristic = qt_fourcc("eyes"); // 'eyes' or 'ears'
  std::vector<int32_t> times;                  // sample start times (movie time), increasing
  std::vector<int32_t> sizes;                  // bytes of each sample
  int32_t depth = 24;
  // Sound: frames are channels × bits / 8 bytes; the media's sample count is duration × rate / scale.
  int32_t channels = 2, bits = 16, rate = 22050;
};

enum HeaderKind { kStandard, kExtended, kCompressed };

struct Movie {
  int32_t time_scale = 600;
  int32_t duration = 0;
  int32_t box[4] = {0, 0, 8, 6};  // left, top, right, bottom
  std::vector<Track> tracks;
  HeaderKind header = kExtended;
  int32_t open_error = 0;     // the error of opening the movie file
  int32_t export_error = 0;   // the error of every sound export
  int32_t row_bytes_extra = 0;  // the world reports rows this much wider (pixels then live elsewhere)
};

// A movie of frames samples every period units, with the given sample sizes (frame i: 100 + i bytes).
Track video_track(int32_t frames, int32_t period, int32_t first_time = 0);
Track sound_track(int32_t channels, int32_t bits, int32_t rate);

// Registers a movie under a path (as QuickTime would see it after expansion: the tests name files by
// absolute path).
void add_movie(const std::string& path, const Movie& movie);
void clear();

// The table to install with qt_platform_set.
const QTPlatform* platform();

// What the fake saw and how it behaves.
struct State {
  int initialize_calls = 0, enter_calls = 0, exit_calls = 0, terminate_calls = 0;
  int32_t initialize_result = 0, enter_result = 0, terminate_result = 0;
  bool exporter_missing = false;
  std::vector<int32_t> shown;         // movie times shown, in order
  std::vector<int32_t> exported;      // start times of the sound pieces exported
  int open_movies = 0;                // movies made and not disposed
  int open_worlds = 0, open_handles = 0, open_exporters = 0;
};
State& state();

// The pixel the fake paints at (x, y) when it shows the sample with the given index: blue x, green y,
// red the index, alpha 0xFF.
uint32_t pixel(int32_t x, int32_t y, int32_t sample);

// The sound the fake's movies carry: the sample of frame f on channel c as the sound input delivers it
// (16-bit signed, or 8-bit unsigned in the low byte).
int32_t sample_value(int64_t frame, int32_t channel, int32_t bits);

}  // namespace qt_fake
