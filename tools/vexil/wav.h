// Reading and writing PCM WAV files: 8-bit unsigned or 16-bit signed samples, mono or stereo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavSound {
  uint32_t rate = 0;      // sample frames per second
  uint32_t channels = 0;  // 1 or 2
  uint32_t bits = 0;      // 8 (unsigned) or 16 (signed little-endian)
  std::vector<uint8_t> pcm;  // whole sample frames, interleaved, channel 0 first

  uint32_t frame_bytes() const { return channels * bits / 8; }
};

// Largest sound a WAV file may hold for the tools (bytes of PCM).
constexpr uint32_t WAV_MAX_PCM = 1u << 30;

// Reads path: a RIFF "WAVE" file whose "fmt " chunk is PCM (format tag 1, or the extensible tag with
// the PCM sub-format) of 8 or 16 bits, 1 or 2 channels and a rate from 1 to 16777215 Hz, and whose
// "data" chunk holds the samples. Unknown chunks are skipped; a data chunk longer than the file is
// cut to the file and to whole sample frames. On failure returns false with a one-line reason.
bool WavRead(const std::string& path, WavSound* out, std::string* error);

// Writes sound as a canonical PCM WAV file (fmt then data). On failure returns false with a reason
// and removes the partly written file.
bool WavWrite(const std::string& path, const WavSound& sound, std::string* error);
