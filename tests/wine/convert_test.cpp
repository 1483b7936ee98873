// vexil convert in the Windows build: raw frames through the graphics input into a movie, the movie
// out to a flic and a PNG series and back with the same frames, and the refusal of an output that is
// its own input (same volume and file index).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/convert_run.h"
#include "tests/support/testkit.h"
#include "tools/vexil/commands.h"
#include "tools/vexil/decode_movie.h"
#include "tools/vexil/rawb.h"
#include "tools/vexil/synth.h"

namespace {

using testkit::run_convert;

// The frames and palettes of a movie, through vexil decode's raw frame file.
std::vector<std::vector<uint8_t>> frames_of(const std::string& movie, const testkit::ScratchDir& dir) {
  std::vector<std::vector<uint8_t>> out;
  const std::string raw = dir.path("frames.rawb");
  std::string error;
  EXPECT_TRUE(DecodeMovie(movie, raw, DecodeOptions(), nullptr, &error)) << error;
  RawbReader r;
  if (!r.open(raw)) return out;
  bool changed = false;
  while (r.next(&changed)) {
    out.push_back(r.pixels());
    out.back().insert(out.back().end(), r.palette(), r.palette() + 768);
  }
  return out;
}

TEST(WineConvert, MovieToFlicAndPngSeriesAndBack) {
  testkit::ScratchDir dir;
  const std::string raw = dir.path("in.rawb");
  ASSERT_TRUE(synth_write_rawb(raw, SYNTH_ANIMATION, 96, 64, 10, 4000, 3));
  const std::string movie = dir.path("a.vxl");
  // Half size through the graphics input and the frame filters.
  ASSERT_EQ(run_convert({raw, "--width", "50%", "-o", movie}), 0);
  const auto first = frames_of(movie, dir);
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first[0].size(), 48u * 32 + 768);

  ASSERT_EQ(run_convert({movie, "-o", dir.path("b.flc")}), 0);
  ASSERT_EQ(run_convert({dir.path("b.flc"), "-o", dir.path("b.vxl")}), 0);
  EXPECT_EQ(frames_of(dir.path("b.vxl"), dir), first);

  ASSERT_EQ(run_convert({movie, "-o", dir.path("p.png")}), 0);
  ASSERT_EQ(run_convert({dir.path("p??.png*0"), "--input-rate", "25", "-o", dir.path("c.vxl")}), 0);
  EXPECT_EQ(frames_of(dir.path("c.vxl"), dir), first);

  // An output that is its own input is refused and left alone.
  const std::vector<uint8_t> before = testkit::read_file(movie);
  EXPECT_EQ(run_convert({movie, "-o", movie}), 1);
  EXPECT_EQ(testkit::read_file(movie), before);
  EXPECT_EQ(run_convert({movie}), 2);
}

}  // namespace
