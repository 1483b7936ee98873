// vexil convert end to end: a PNG sequence made by ImageMagick, a real flic and a WAV into movies and
// back (frames against the inputs, sound against the WAV), the round trip through a PNG series, and the
// refusals and failures that must leave no output behind (damaged pictures and flics among them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/convert_run.h"
#include "tests/support/noise_png.h"
#include "tests/support/testkit.h"
#include "tools/vexil/commands.h"
#include "tools/vexil/decode_movie.h"
#include "tools/vexil/progress.h"
#include "tools/vexil/rawb.h"
#include "tools/vexil/wav.h"
#include "util/flic_read.h"

namespace {

using testkit::run_convert;

// End-to-end tests that drive vexil convert through run_convert on fixtures under kFixtures and on
// files made in scratch directories. Each movie is checked by decoding it with DecodeMovie into a
// raw frame file and expanding every frame through its palette. Tests whose fixture or ImageMagick
// is absent skip rather than fail. Pictures are compared by PSNR or byte equality, and sound by
// PCM read back with WavRead. The failure test runs a table of argument lists and checks the exit
// code, that the output is untouched or absent, and that no partial files remain.
const std::string kFixtures = VEXIL_FIXTURES_DIR;

// Here, existing means openable for reading, so an unreadable file counts as missing.
bool exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Checks for ImageMagick's convert at its fixed path; the tests that use it skip without it.
bool have_magick() { return std::system("/usr/bin/convert -version >/dev/null 2>&1") == 0; }

// A movie's frames as red, green, blue bytes (palette applied), in order, through the raw frame file
// vexil decode writes.
struct Frames {
  uint32_t width = 0, height = 0;
  std::vector<std::vector<uint8_t>> rgb;     // one per frame
  std::vector<std::vector<uint8_t>> index;   // 8-bit pixels
  std::vector<std::vector<uint8_t>> palette;  // 768 bytes per frame
};

// Decodes into dir's decoded.rawb, which the WAV test also uses to find the decoded sound track.
Frames decode(const std::string& movie, const testkit::ScratchDir& dir) {
  Frames out;
  const std::string raw = dir.path("decoded.rawb");
  std::string error;
  // EXPECT rather than ASSERT: a failed decode returns an empty Frames, and the caller's
  // frame-count assertion reports it.
  EXPECT_TRUE(DecodeMovie(movie, raw, DecodeOptions(), nullptr, &error)) << error;
  RawbReader r;
  if (!r.open(raw)) return out;
  out.width = r.header().width;
  out.height = r.header().height;
  bool changed = false;
  while (r.next(&changed)) {
    const std::vector<uint8_t>& px = r.pixels();
    std::vector<uint8_t> rgb(px.size() * 3);
    // Each index picks three palette bytes: pixel 5 copies palette bytes 15 to 17.
    for (size_t i = 0; i < px.size(); ++i) std::memcpy(&rgb[3 * i], r.palette() + 3 * px[i], 3);
    out.rgb.push_back(rgb);
    out.index.push_back(px);
    out.palette.emplace_back(r.palette(), r.palette() + 768);
  }
  return out;
}

// PSNR of b against a over the w x h corner of frames that are stride_b pixels wide.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t w, uint32_t h, uint32_t stride_b) {
  double sum = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < 3 * w; ++x) {
      // Rows of a are packed at 3 × w bytes and rows of b at 3 × stride_b bytes, so a 62-wide
      // picture is compared against the first 186 bytes of each 64-wide decoded row.
      const double d = double(a[size_t(y) * 3 * w + x]) - double(b[size_t(y) * 3 * stride_b + x]);
      sum += d * d;
    }
  const double mse = sum / (double(w) * h * 3);
  // Identical frames score 99 instead of infinity. An error of 1 on every byte gives 10 ×
  // log10(65025) ≈ 48.1 dB.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<uint8_t> magick_rgb(const std::string& path) {
  std::vector<uint8_t> out;
  // Reads ImageMagick's raw 8-bit RGB output, 3 bytes per pixel, through a pipe; returns empty if
  // popen fails.
  FILE* p = popen(("/usr/bin/convert '" + path + "' -depth 8 rgb:-").c_str(), "r");
  if (!p) return out;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.insert(out.end(), buffer, buffer + got);
  pclose(p);
  return out;
}

TEST(Convert, PngSequenceWithWavBecomesAMovieCloseToItsFrames) {
  if (!have_magick()) GTEST_SKIP() << "no ImageMagick";
  const std::string wav_path = kFixtures + "/wav/synthesis_sine_8_44800_1ch.wav";
  if (!exists(wav_path)) GTEST_SKIP() << "no WAV fixture";
  testkit::ScratchDir dir;
  // Six 62x46 frames (not whole 4x4 blocks): a plasma drifting across a gradient.
  for (int i = 0; i < 6; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.png", i + 1);
    const std::string cmd = "/usr/bin/convert -size 62x46 gradient:navy-orange -seed 7 \\( -size 62x46 plasma:fractal \\) "
                            "-compose blend -define compose:args=35 -composite -roll +" + std::to_string(i * 5) +
                            "+0 -type TrueColor '" + dir.path(name) + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  const std::string movie = dir.path("seq.vxl");
  ASSERT_EQ(run_convert({dir.path("f???.png"), "--sound", wav_path, "--sound-coding", "delta", "--rate", "10", "-o", movie}), 0);
  const Frames got = decode(movie, dir);
  ASSERT_EQ(got.rgb.size(), 6u);
  // 62 × 46 is padded to 64 × 48, the next multiples of 4.
  EXPECT_EQ(got.width, 64u);  // grown to whole blocks
  EXPECT_EQ(got.height, 48u);
  for (int i = 0; i < 6; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.png", i + 1);
    const std::vector<uint8_t> want = magick_rgb(dir.path(name));
    // 62 × 46 × 3 = 8556 bytes; only that corner of the decoded frame is compared.
    ASSERT_EQ(want.size(), 62u * 46 * 3);
    // One shared palette of 256 colours for a smooth picture: the palette benchmark sees 35 dB and more.
    EXPECT_GT(psnr(want, got.rgb[i], 62, 46, got.width), 32.0) << name;
    // The grown border is black.
    EXPECT_EQ(got.rgb[i][(size_t(47) * 64 + 63) * 3], 0);
  }
  // Lossless sound: the track is the WAV's samples for the movie's 0.6 s (its lead and all).
  WavSound in, out;
  std::string error;
  ASSERT_TRUE(WavRead(wav_path, &in, &error)) << error;
  ASSERT_TRUE(WavRead(DecodeTrackPath(dir.path("decoded.rawb"), 0), &out, &error)) << error;
  EXPECT_EQ(out.rate, in.rate);
  EXPECT_EQ(out.bits, in.bits);
  // The track must hold at least 0.6 s of frames (rate × 6 / 10 frames of frame_bytes each) and no
  // more than the WAV, of which it must be the beginning.
  ASSERT_GE(out.pcm.size(), size_t(in.rate) * 6 / 10 * out.frame_bytes());
  ASSERT_LE(out.pcm.size(), in.pcm.size());
  EXPECT_TRUE(std::equal(out.pcm.begin(), out.pcm.end(), in.pcm.begin()));
}

TEST(Convert, FlicBecomesAMovieWithItsOwnFramesAndPalettes) {
  const std::string flic_path = kFixtures + "/flic/a.fli";
  if (!exists(flic_path)) GTEST_SKIP() << "no flic fixture";
  testkit::ScratchDir dir;
  const std::string movie = dir.path("a.vxl");
  ASSERT_EQ(run_convert({flic_path, "-o", movie}), 0);
  const Frames got = decode(movie, dir);
  ZLTFLIC* f = ZLTFlicOpen(flic_path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(got.rgb.size(), f->frame_count);
  // The flic's frame buffer is stride × padded_height, so flic rows are read at f->stride while
  // decoded rows are got.width wide.
  std::vector<uint8_t> frame(size_t(f->stride) * f->padded_height);
  for (uint32_t n = 0; n < f->frame_count; ++n) {
    ZLTFlicGetNext(f, frame.data());
    const uint8_t* pal = ZLTFlicGetPalette(f);
    size_t bad = 0;
    for (uint32_t y = 0; y < got.height; ++y)
      for (uint32_t x = 0; x < got.width; ++x) {
        const uint8_t* want = pal + 3 * frame[size_t(y) * f->stride + x];
        const uint8_t* have = &got.rgb[n][(size_t(y) * got.width + x) * 3];
        // Movies keep 6-bit palette levels.
        for (int c = 0; c < 3; ++c) bad += std::abs(int(want[c]) - int(have[c])) > 3;
      }
    // bad counts every channel off by more than 3, so a single stray value fails the frame.
    ASSERT_EQ(bad, 0u) << "frame " << n + 1;
  }
  ZLTFlicClose(f);
}

TEST(Convert, MovieToPngSeriesAndBackGivesTheSameFrames) {
  const std::string flic_path = kFixtures + "/flic/2422.flc";
  if (!exists(flic_path)) GTEST_SKIP() << "no flic fixture";
  testkit::ScratchDir dir;
  const std::string first = dir.path("first.vxl"), second = dir.path("second.vxl");
  // --end 12 keeps the first 12 frames, which the size checks below expect.
  ASSERT_EQ(run_convert({flic_path, "--end", "12", "-o", first}), 0);
  // The series numbers from 0; "*0" starts the sequence there. Stills come at 15 frames per second.
  ASSERT_EQ(run_convert({first, "-o", dir.path("pic%04d.png")}), 0);
  EXPECT_TRUE(exists(dir.path("pic00.png")));
  EXPECT_TRUE(exists(dir.path("pic11.png")));
  ASSERT_EQ(run_convert({dir.path("pic??.png*0"), "-o", second}), 0);
  testkit::ScratchDir a, b;
  const Frames fa = decode(first, a), fb = decode(second, b);
  ASSERT_EQ(fa.rgb.size(), 12u);
  ASSERT_EQ(fb.rgb.size(), fa.rgb.size());
  for (size_t n = 0; n < fa.rgb.size(); ++n) {
    // Through PNG, the pixel indices and the palettes must match exactly, not just the colours.
    EXPECT_EQ(fa.index[n], fb.index[n]) << n;
    EXPECT_EQ(fa.palette[n], fb.palette[n]) << n;
  }
  // And to a flic and back.
  ASSERT_EQ(run_convert({first, "-o", dir.path("again.flc")}), 0);
  ASSERT_EQ(run_convert({dir.path("again.flc"), "-o", dir.path("third.vxl")}), 0);
  testkit::ScratchDir c;
  const Frames fc = decode(dir.path("third.vxl"), c);
  ASSERT_EQ(fc.rgb.size(), fa.rgb.size());
  // Through flic and AVI only the palette-expanded colours are compared, so indices and palette
  // order may differ.
  for (size_t n = 0; n < fa.rgb.size(); ++n) EXPECT_EQ(fa.rgb[n], fc.rgb[n]) << n;
  // And to an AVI and back.
  ASSERT_EQ(run_convert({first, "-o", dir.path("again.avi")}), 0);
  ASSERT_EQ(run_convert({dir.path("again.avi"), "-o", dir.path("fourth.vxl")}), 0);
  testkit::ScratchDir d;
  const Frames fd = decode(dir.path("fourth.vxl"), d);
  ASSERT_EQ(fd.rgb.size(), fa.rgb.size());
  for (size_t n = 0; n < fa.rgb.size(); ++n) EXPECT_EQ(fa.rgb[n], fd.rgb[n]) << n;
}

TEST(Convert, MovieSoundTracksComeBackAsWav) {
  const std::string wav_path = kFixtures + "/wav/silence-22khz-mono-1s.wav";
  const std::string flic_path = kFixtures + "/flic/serenity.fli";
  if (!exists(wav_path) || !exists(flic_path)) GTEST_SKIP() << "no fixtures";
  testkit::ScratchDir dir;
  const std::string movie = dir.path("m.vxl");
  // Two sound tracks, both delta-coded: the silence WAV as track 0 and 16bit_pcm.wav as track 1.
  ASSERT_EQ(run_convert({flic_path, "--sound", wav_path, "--sound", kFixtures + "/wav/16bit_pcm.wav", "--sound-coding",
                         "delta", "-o", movie}),
            0);
  // Sound is refused into a flic, so the tracks come out beside it as x.track0.wav and
  // x.track1.wav.
  ASSERT_EQ(run_convert({movie, "-o", dir.path("x.flc")}), 0);
  WavSound t0, t1, direct;
  std::string error;
  EXPECT_TRUE(WavRead(dir.path("x.track0.wav"), &t0, &error)) << error;
  EXPECT_TRUE(WavRead(dir.path("x.track1.wav"), &t1, &error)) << error;
  EXPECT_EQ(t0.rate, 22050u);
  EXPECT_EQ(t1.rate, 8000u);
  EXPECT_EQ(t1.channels, 2u);
  // An AVI carries the first track inside (a sound stream header) and both beside it.
  ASSERT_EQ(run_convert({movie, "-o", dir.path("x.avi")}), 0);
  const std::vector<uint8_t> avi = testkit::read_file(dir.path("x.avi"));
  // std::end of the literal minus one drops its terminating zero, so the search looks for just the
  // four bytes of auds.
  EXPECT_NE(std::search(avi.begin(), avi.end(), std::begin("auds"), std::end("auds") - 1), avi.end());
  EXPECT_TRUE(exists(dir.path("x.track1.wav")));
  // The AVI's own sound comes back as the first track.
  WavSound from_avi;
  ASSERT_EQ(run_convert({dir.path("x.avi"), "-o", dir.path("from_avi.wav")}), 0);
  EXPECT_TRUE(WavRead(dir.path("from_avi.wav"), &from_avi, &error)) << error;
  // t0 came from the flic run, so both routes must give the same first-track samples.
  EXPECT_EQ(t0.pcm, from_avi.pcm);
  ASSERT_EQ(run_convert({movie, "-o", dir.path("only.wav")}), 0);
  EXPECT_TRUE(WavRead(dir.path("only.wav"), &direct, &error)) << error;
  // A .wav output takes the first track only.
  EXPECT_EQ(direct.pcm, t0.pcm);
}

// Failures: the exit code, and the output (new or existing) as it must be afterwards.
TEST(Convert, RefusalsAndFailuresLeaveNoOutputBehind) {
  const std::string flic_path = kFixtures + "/flic/serenity.fli";
  if (!exists(flic_path)) GTEST_SKIP() << "no flic fixture";
  testkit::ScratchDir dir;
  const std::string movie = dir.path("m.vxl");
  ASSERT_EQ(run_convert({flic_path, "-o", movie}), 0);
  const std::vector<uint8_t> movie_bytes = testkit::read_file(movie);
  // The hard link gives a second name for the movie's file, and convert must still refuse to write
  // over it.
  ASSERT_EQ(std::system(("ln '" + movie + "' '" + dir.path("link.vxl") + "'").c_str()), 0);
  ASSERT_TRUE(testkit::write_file(dir.path("junk.png"), std::vector<uint8_t>(300, 0x5A)));
  // A numbered sequence whose second picture is cut short inside its pixel data.
  ASSERT_TRUE(testkit::make_noise_png(dir.path("d001.png")));
  std::vector<uint8_t> png = testkit::read_file(dir.path("d001.png"));
  ASSERT_TRUE(testkit::write_file(dir.path("d003.png"), png));
  // Halving the file cuts d002.png inside its pixel data while d001 and d003 stay whole, so the
  // failure comes in the middle of the sequence.
  png.resize(png.size() / 2);
  ASSERT_TRUE(testkit::write_file(dir.path("d002.png"), png));
  const std::string damaged_sequence = dir.path("d???.png");
  const std::string malformed = kFixtures + "/flic/malformed/";
  const std::string fresh = dir.path("fresh.vxl");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string output;  // must stay as movie_bytes when it is the movie, else must not exist
  } cases[] = {
      {"into itself", {movie, "-o", movie}, 1, movie},
      {"into a hard link of itself", {dir.path("link.vxl"), "-o", movie}, 1, movie},
      {"sound file is the output", {flic_path, "--sound", movie, "-o", movie}, 1, movie},
      {"unreadable input over an existing movie", {dir.path("junk.png"), "-o", movie}, 1, movie},
      {"missing input", {dir.path("none.fli"), "-o", fresh}, 1, fresh},
      {"missing sound", {flic_path, "--sound", dir.path("none.wav"), "-o", fresh}, 1, fresh},
      {"sound only", {kFixtures + "/wav/16bit_pcm.wav", "-o", fresh}, 1, fresh},
      {"no output", {flic_path}, 2, fresh},
      {"unknown switch", {flic_path, "-o", fresh, "--bogus"}, 2, fresh},
      {"unknown output type", {flic_path, "-o", dir.path("x.mp9")}, 2, fresh},
      {"end before start", {flic_path, "-o", fresh, "--start", "5", "--end", "2"}, 2, fresh},
      {"bad palette", {flic_path, "-o", fresh, "--palette", "many"}, 2, fresh},
      {"bad rate", {flic_path, "-o", fresh, "--rate", "0"}, 2, fresh},
      {"sound into a flic", {flic_path, "--sound", flic_path, "-o", dir.path("y.flc")}, 2, fresh},
      {"damaged picture in a sequence", {damaged_sequence, "-o", fresh}, 1, fresh},
      {"damaged picture in a sequence over an existing movie", {damaged_sequence, "-o", movie}, 1, movie},
      {"damaged sequence into a picture series", {damaged_sequence, "-o", dir.path("s%03d.png")}, 1, dir.path("s000.png")},
      {"truncated flic", {malformed + "crash-5762152299364352.fli", "-o", fresh}, 1, fresh},
      {"flic with bad frames", {malformed + "timeout-9139147ce93e20eb14088fe238e541443ffd64b3.fli", "-o", fresh}, 1, fresh},
      {"flic with bad frames over an existing movie", {malformed + "timeout-bff0a9dc7243a8e6ede2408d2ffa6a9964698b87.fli", "-o", movie}, 1, movie},
      {"hostile flic header", {malformed + "fli_overflow.fli", "-o", fresh}, 1, fresh},
  };
  // Argument errors (no output, an unknown switch or type, bad ranges and values, sound into a
  // flic) expect 2. Inputs that fail while being read, or outputs that would overwrite their own
  // input, expect 1.
  for (const Case& c : cases) {
    EXPECT_EQ(run_convert(c.args), c.code) << c.what;
    // An existing movie must survive a failure byte for byte.
    if (c.output == movie) EXPECT_EQ(testkit::read_file(movie), movie_bytes) << c.what;
    else EXPECT_FALSE(exists(c.output)) << c.what;
    // No temporary .vexil-part movie, and no frames file beside it, may remain after any case.
    EXPECT_FALSE(exists(dir.path("m.vexil-part.vxl"))) << c.what;
    EXPECT_FALSE(exists(dir.path("fresh.vexil-part.vxl"))) << c.what;
    EXPECT_FALSE(exists(dir.path("fresh.vexil-part.vxl.frames"))) << c.what;
  }
}

TEST(Convert, ProgressLineShowsFrameRateAndTimeLeft) {
  struct Case {
    uint64_t done, total, ms;
    const char* want;
  } cases[] = {
      {0, 10, 0, "vexil: coding [........................] frame 0 of 10"},
      {5, 10, 1000, "vexil: coding [############............] frame 5 of 10, 5.0 fps, 0:01 left"},
      {10, 10, 2000, "vexil: coding [########################] frame 10 of 10, 5.0 fps"},
      {1, 7201, 1000, "vexil: coding [........................] frame 1 of 7201, 1.0 fps, 2:00:00 left"},
      {3, 0, 1000, "vexil: coding frame 3, 3.0 fps"},
  };
  // 5 of 10 frames after 1000 ms is 5.0 fps with 5 frames left, shown as 0:01, and 12 of the 24
  // bar cells filled. 7200 frames left at 1 fps print as 2:00:00. A total of 0 drops both the bar
  // and the time left.
  for (const Case& c : cases) EXPECT_EQ(ProgressLine("coding", c.done, c.total, c.ms), c.want);
}

}  // namespace
