// The movies of the picture-and-sound tests: synthetic frames and sine tones through our encoder.
#include "support/sync_movies.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/vexil/encode_movie.h"
#include "tools/vexil/synth.h"
#include "tools/vexil/wav.h"

namespace {

constexpr uint32_t kRate = 22050;
const double kPi = 3.14159265358979323846;
#ifdef _WIN32
const char kSeparator[] = "\\";
#else
const char kSeparator[] = "/";
#endif

// 16-bit mono sound at kRate of the given length: sample(i) gives each sample, from -1 to 1.
template <typename Sample>
WavSound mono_sound(uint32_t samples, Sample sample) {
  WavSound s;
  s.rate = kRate;
  s.channels = 1;
  s.bits = 16;
  for (uint32_t i = 0; i < samples; ++i) {
    const int16_t x = static_cast<int16_t>(std::lround(16000 * sample(i)));
    s.pcm.push_back(static_cast<uint8_t>(x & 0xFF));
    s.pcm.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
  }
  return s;
}

double sine(double hertz, uint32_t i) { return std::sin(2 * kPi * hertz * i / kRate); }

// Writes DIR/NAME.vxl: `frames` frames at SYNC_MOVIE_FPS with the given sound tracks.
bool make_movie(const std::string& dir, const std::string& name, uint32_t frames, const std::vector<WavSound>& tracks) {
  const std::string base = dir + kSeparator + name;
  const std::string raw = base + ".rawb", vxl = base + ".vxl";
  std::string error;
  EncodeOptions options;
  for (size_t k = 0; k < tracks.size(); ++k) {
    options.sound.push_back(base + std::to_string(k) + ".wav");
    if (!WavWrite(options.sound.back(), tracks[k], &error)) break;
  }
  if (error.empty() &&
      !synth_write_rawb(raw, SYNTH_ANIMATION, 64, 48, frames, static_cast<int32_t>(100000 / SYNC_MOVIE_FPS), 3))
    error = "cannot write " + raw;
  if (error.empty()) EncodeMovie(raw, vxl, options, nullptr, &error);
  if (!error.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
  return error.empty();
}

}  // namespace

bool make_sync_movies(const std::string& dir) {
  // A 2 kHz beep for the first 100 ms, silence, then 1 kHz from frame 30 to the end.
  const uint32_t tone_start = kRate * 30 / SYNC_MOVIE_FPS;
  const WavSound sync = mono_sound(kRate * 3, [&](uint32_t i) {
    return i < kRate / 10 ? sine(2000, i) : i >= tone_start ? sine(1000, i - tone_start) : 0.0;
  });
  const WavSound low = mono_sound(kRate * 2, [](uint32_t i) { return sine(1000, i); });
  const WavSound high = mono_sound(kRate * 2, [](uint32_t i) { return sine(2000, i); });
  return make_movie(dir, "sync", 60, {sync}) && make_movie(dir, "tracks", 40, {low, high});
}
