// Benchmark of the transform sound decoder: decoded samples per second for typical block streams.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "runtime/transform.h"
#include "tests/support/bit_writer.h"

namespace {

using testkit::BitWriter;

// Counts the bits needed to hold v: 5 gives 3 and 0 gives 0, so a silent group gets width 0.
uint32_t bit_length(uint32_t v) {
  uint32_t n = 0;
  while (v) ++n, v >>= 1;
  return n;
}

// Appends one block shaped like music: magnitudes fall with frequency, the top of the spectrum is
// mostly silent, band quantisers rise with frequency. Runs are single groups except silent stretches,
// which use the longest run that fits (as an encoder would).
void put_block(BitWriter* bw, const TransformInfo& in, std::mt19937* rng) {
  // Run lengths in groups of eight coefficients, chosen by a 4-bit index.
  static const uint8_t runs[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};
  const uint32_t n = in.transform_length;
  if (in.cosine) bw->put(0, 2);
  for (uint32_t p = 0; p < in.passes; ++p) {
    // Each pass starts with two header fields, each a 5-bit 16, 23 random bits and one random bit.
    for (int f = 0; f < 2; ++f) {
      bw->put(16, 5);
      bw->put((*rng)() & 0x7FFFFF, 23);
      bw->put((*rng)() & 1, 1);
    }
    // Band quantisers rise with the band: 10, 11, 12 and so on.
    for (uint32_t k = 0; k < in.band_count; ++k) bw->put(10 + k, 8);
    std::vector<int32_t> q(n, 0);
    for (uint32_t j = 2; j < n; ++j) {
      // fall reaches 0 at 0.7 n. For n = 1024, j = 2 gives top 59 and every j from 717 on gives 0,
      // which makes the silent top. Coefficients 0 and 1 are never coded.
      const double fall = 1.0 - double(j) / (0.7 * n);
      const int32_t top = fall > 0 ? int32_t(60 * fall * fall) : 0;
      q[j] = top ? int32_t((*rng)() % (2 * top + 1)) - top : 0;
    }
    uint32_t j = 2;
    while (j < n) {
      uint32_t mx = 0;
      for (uint32_t i = j; i < j + 8 && i < n; ++i) mx = std::max(mx, uint32_t(std::abs(q[i])));
      if (mx == 0) {
        // Join silent groups.
        uint32_t zeros = 0;
        while (j + zeros < n && q[j + zeros] == 0) ++zeros;
        int t = -1;
        // Picks the longest run that fits. With 20 zeros, runs[0] (16 coefficients) fits but
        // runs[1] (24) does not.
        for (int c = 0; c < 16 && 8u * runs[c] <= zeros; ++c) t = c;
        if (t < 0 && j + zeros >= n) t = 0;
        if (t >= 0) {
          bw->put(1, 1);
          bw->put(uint32_t(t), 4);
          bw->put(0, 4);
          j = std::min(n, j + 8 * runs[t]);
          continue;
        }
      }
      // Magnitudes stay at most 60, so the width fits its 4 bits.
      const uint32_t w = bit_length(mx);
      bw->put(0, 1);
      bw->put(w, 4);
      const uint32_t end = std::min(n, j + 8);
      for (; j < end; ++j) {
        // Width 0 writes no coefficient bits; each nonzero magnitude is followed by a sign bit.
        if (!w) continue;
        const uint32_t a = uint32_t(std::abs(q[j]));
        bw->put(a, w);
        if (a) bw->put(q[j] < 0, 1);
      }
    }
  }
  bw->finish();
}

void run(uint32_t rate, uint32_t channels, uint32_t cosine) {
  TransformDecoder* d = transform_create(nullptr, rate, channels, cosine);
  if (!d) {
    std::printf("cannot create decoder\n");
    return;
  }
  const TransformInfo& in = *transform_info(d);
  std::mt19937 rng(7);
  BitWriter bw;
  const int blocks = 64;
  // The stream is built once, before the clock starts, so only decoding is timed.
  for (int b = 0; b < blocks; ++b) put_block(&bw, in, &rng);
  const std::vector<uint8_t>& stream = bw.bytes;

  uint64_t samples = 0;
  int64_t checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  double secs = 0;
  int rounds = 0;
  // Each round decodes the 64 blocks, repeating until at least a second has passed; a failed
  // decode ends the round early.
  do {
    size_t pos = 0;
    for (int b = 0; b < blocks; ++b) {
      TransformBlock out;
      if (!transform_decode(d, stream.data() + pos, stream.size() - pos, &out)) break;
      pos += out.consumed;
      // out.bytes holds 16-bit samples, so half of it counts the samples across all channels.
      samples += out.bytes / 2;
      // Summing one sample per block and printing the sum makes the decoded output used.
      checksum += out.pcm[out.bytes / 4];
    }
    ++rounds;
    secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (secs < 1.0);
  const double per_sec = samples / secs;
  // The bitrate is stream bits over the sound's length, with block_bytes / 2 / channels frames per
  // block at rate frames per second.
  std::printf("%6u Hz %s %-6s  %7.1f kbit/s  %8.2f M samples/s  %7.0f x real time  (%u blocks, check %lld)\n",
              rate, channels == 2 ? "stereo" : "mono  ", cosine ? "cosine" : "dft",
              stream.size() * 8.0 / (blocks * (in.block_bytes / 2.0 / channels) / rate) / 1000.0,
              per_sec / 1e6, per_sec / (double(rate) * channels), unsigned(rounds * blocks),
              static_cast<long long>(checksum));
  transform_destroy(nullptr, d);
}

}  // namespace

int main() {
  std::printf("transform sound decoding (interleaved 16-bit samples out, all channels counted)\n");
  run(44100, 2, 1);
  run(44100, 2, 0);
  run(44100, 1, 1);
  run(22050, 2, 0);
  run(22050, 1, 1);
  run(11025, 1, 0);
  return 0;
}
