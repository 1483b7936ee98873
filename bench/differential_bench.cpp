// Benchmark of the differential sound decoder: decoded samples per second for music-like sound in
// each sample format, coded by the library's compressed sound writer.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "runtime/differential.h"
#include "tools/vexil/wav.h"
#include "util/csfile.h"
#include "util/zltfile.h"

namespace {

// One second of sound: a few drifting partials with noise, scaled to the sample format.
std::vector<uint8_t> music(uint32_t rate, uint32_t channels, bool sixteen) {
  // A fixed seed makes every run code the same sound, and run compares the decoded bytes against
  // this buffer.
  std::mt19937 rng(11);
  std::vector<uint8_t> pcm;
  const double pi = 3.14159265358979323846;
  // Samples are interleaved: for each instant, one value per channel.
  for (uint32_t i = 0; i < rate; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      const double t = double(i) / rate;
      // The terms add up to at most 0.67 in size, so 16-bit values stay within about 21440 and
      // 8-bit values within 128 plus or minus 80.
      double v = 0.35 * std::sin(2 * pi * (220 + 3 * c) * t) + 0.2 * std::sin(2 * pi * 660 * t + c) +
                 0.1 * std::sin(2 * pi * 1870 * t * (1 + 0.01 * std::sin(t))) +
                 0.02 * (double(rng() % 2001) / 1000.0 - 1.0);
      if (sixteen) {
        // Stored low byte first, then high byte.
        const int16_t s = static_cast<int16_t>(std::lround(32000 * v));
        pcm.push_back(static_cast<uint8_t>(s & 0xFF));
        pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
      } else {
        pcm.push_back(static_cast<uint8_t>(std::lround(128 + 120 * v)));
      }
    }
  return pcm;
}

// Codes pcm (rate Hz) as lossless differential chunks of per_chunk bytes each through the compressed
// sound writer; returns the chunks' bytes and their offsets.
bool code(const std::vector<uint8_t>& pcm, uint32_t rate, uint32_t per_chunk, bool stereo, bool sixteen,
          std::vector<uint8_t>* file, std::vector<size_t>* offsets) {
  // Fixed paths in /tmp; both files are removed once the coded bytes are read back.
  const char* wav_path = "/tmp/vexil-differential-bench.wav";
  const char* path = "/tmp/vexil-differential-bench.bin";
  WavSound sound;
  sound.rate = rate;
  sound.channels = stereo ? 2 : 1;
  sound.bits = sixteen ? 16 : 8;
  sound.pcm = pcm;
  std::string error;
  if (!WavWrite(wav_path, sound, &error)) return false;
  CSFILE* cs = CSFileOpen(wav_path, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ZLTFILE* out = ZLTFileCreate(65536, path);
  if (!cs || !out) return false;
  CSFileSetOutput(cs, out);
  // The output position is noted before each CSFilePut, so run can find where every chunk begins
  // in the file.
  for (size_t at = 0; at < pcm.size(); at += per_chunk) {
    offsets->push_back(static_cast<size_t>(ZLTFileGetPos(out)));
    CSFilePut(cs, per_chunk);
  }
  CSFileClose(cs);
  ZLTFileClose(out);
  std::remove(wav_path);
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  file->resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  const bool ok = std::fread(file->data(), 1, file->size(), f) == file->size();
  std::fclose(f);
  std::remove(path);
  return ok;
}

// The top byte is widened before its shift by 24, so a high bit set does not overflow a signed
// int.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void run(uint32_t rate, uint32_t channels, bool sixteen) {
  const uint32_t frame = channels * (sixteen ? 2 : 1);
  const std::vector<uint8_t> pcm = music(rate, channels, sixteen);
  // A twentieth of a second: at 44100 Hz, stereo 16-bit, 2205 samples of 4 bytes give 8820 bytes
  // per chunk.
  const uint32_t per_chunk = rate / 20 * frame;
  std::vector<uint8_t> file;
  std::vector<size_t> offsets;
  if (!code(pcm, rate, per_chunk, channels == 2, sixteen, &file, &offsets)) {
    std::printf("cannot code the sound\n");
    return;
  }
  std::vector<uint32_t> work(VEXIL_DIFF_WORK_SIZE / 4);
  std::vector<uint8_t> ring(pcm.size());
  uint64_t samples = 0;
  const auto start = std::chrono::steady_clock::now();
  double secs = 0;
  bool exact = true;
  do {
    size_t out = 0;
    for (size_t at : offsets) {
      const uint8_t* chunk = file.data() + at;
      // Each chunk starts with two 32-bit fields: len, which takes in these 8 header bytes since
      // len - 8 is passed as the coded size, and bytes, the decoded size.
      const uint32_t len = get32(chunk), bytes = get32(chunk + 4);
      // Chunks decode end to end into ring, so after a pass ring should equal pcm byte for byte.
      const uint32_t got = decode_differential(chunk + 8, len - 8, bytes, work.data(), ring.data() + out,
                                               ring.data() + out + bytes, ring.data() + out);
      out += got;
      samples += got / (sixteen ? 2 : 1);
    }
    // One differing pass marks the whole result as a mismatch.
    exact = exact && ring == pcm;
    secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (secs < 1.0);
  // A 16-bit sample counts as two bytes, so both channels count; 88.2 million samples per second
  // at 44100 Hz stereo is 1000 times real time.
  const double per_sec = samples / secs;
  // The file holds one second of sound, so its size in bits over 1000 is the bit rate in kbit/s.
  std::printf("%6u Hz %s %2d-bit  %7.1f kbit/s  %8.2f M samples/s  %6.0f x real time%s\n", rate,
              channels == 2 ? "stereo" : "mono  ", sixteen ? 16 : 8, file.size() * 8.0 / 1000.0,
              per_sec / 1e6, per_sec / (double(rate) * channels), exact ? "" : "  (MISMATCH)");
}

}  // namespace

int main() {
  std::printf("differential sound decoding (chunks of one 20 fps frame, all channels counted)\n");
  run(44100, 2, true);
  run(44100, 1, true);
  run(22050, 2, true);
  run(22050, 1, false);
  run(11025, 1, false);
  return 0;
}
