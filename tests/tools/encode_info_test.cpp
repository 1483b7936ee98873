// "vexil info" on movies made by the encoder, and on files that are not movies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testkit.h"
#include "tools/vexil/commands.h"
#include "tools/vexil/encode_container.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/rawb.h"

namespace {

// Builds the two-word argument list "info" and the path, and runs vexil_info_main with stdout and
// stderr captured. Both captures start before the call and are collected after it, so the caller
// gets everything the command printed along with its exit code.
int run_info(const std::string& path, std::string* out, std::string* err) {
  std::string a0 = "info", a1 = path;
  char* argv[] = {&a0[0], &a1[0]};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int code = vexil_info_main(2, argv);
  *out = testing::internal::GetCapturedStdout();
  *err = testing::internal::GetCapturedStderr();
  return code;
}

// Encodes `frames` 16x8 frames at 25 frames per second, each changing one more pixel, into out.vxl.
void make_movie(const testkit::ScratchDir& dir, int frames, const EncodeOptions& opt) {
  // The rate code 4000 is in 10-microsecond units, which gives the 40 ms period (25 frames per
  // second) that the first test expects. The palette is all zero, and every pixel starts at colour
  // 1.
  RawbWriter w;
  ASSERT_TRUE(w.open(dir.path("in.rawb"), 16, 8, 4000));
  std::vector<uint8_t> pal(768, 0), pixels(16 * 8, 1);
  ASSERT_TRUE(w.put_palette(pal.data()));
  for (int f = 0; f < frames; ++f) {
    // Frame f sets pixel f mod 128 to f, so each frame differs from the one before it by one
    // pixel. Frame 0, for example, turns pixel 0 from 1 into 0.
    pixels[f % pixels.size()] = static_cast<uint8_t>(f);
    ASSERT_TRUE(w.put_frame(pixels.data()));
  }
  ASSERT_TRUE(w.finish());
  std::string error;
  ASSERT_TRUE(EncodeMovie(dir.path("in.rawb"), dir.path("out.vxl"), opt, nullptr, &error)) << error;
}

TEST(VexilInfoMain, DescribesAnEncodedMovie) {
  testkit::ScratchDir dir;
  EncodeOptions opt;
  opt.ring = true;
  opt.display_flags = VEXIL_HEADER_DOUBLE;
  make_movie(dir, 30, opt);
  // An ASSERT inside make_movie only returns from make_movie itself, so the test has to check for
  // a fatal failure before it goes on.
  if (HasFatalFailure()) return;

  std::string out, err;
  ASSERT_EQ(run_info(dir.path("out.vxl"), &out, &err), 0) << err;
  // There are 30 frames plus the ring frame, which makes 31 frame sizes. The palette never changes
  // after frame 0, so only 1 of the 31 frames carries a palette chunk.
  for (const char* want : {"format:        VXL4", "frame size:    16 x 8 (shown doubled as 16 x 16)",
                           "frames:        30 plus a ring frame", "frame period:  40.00 ms (25.00 frames per second)",
                           "sound tracks:  none", "palette chunks: 1 of 31", "frame sizes:   31 frames, largest",
                           "peak second:"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

// A movie cut inside its frame data still opens; info says where the cut is.
TEST(VexilInfoMain, SaysWhereATruncatedMovieIsCut) {
  testkit::ScratchDir dir;
  for (bool ring : {false, true}) {
    EncodeOptions opt;
    opt.ring = ring;
    make_movie(dir, 10, opt);
    if (HasFatalFailure()) return;
    std::vector<uint8_t> bytes = testkit::read_file(dir.path("out.vxl"));
    // Dropping the last byte cuts the final frame's data. Without a ring that is frame 10 of 10;
    // with a ring it is the ring frame.
    bytes.pop_back();
    ASSERT_TRUE(testkit::write_file(dir.path("cut.vxl"), bytes));
    std::string out, err;
    ASSERT_EQ(run_info(dir.path("cut.vxl"), &out, &err), 0) << err;
    const char* want = ring ? "truncated in its ring frame" : "truncated at frame 10 of 10";
    EXPECT_NE(out.find(want), std::string::npos) << out;
    // The uncut file must not report a truncation, which shows that the message comes from the cut
    // alone.
    ASSERT_EQ(run_info(dir.path("out.vxl"), &out, &err), 0) << err;
    EXPECT_EQ(out.find("truncated"), std::string::npos) << out;
  }
}

TEST(VexilInfoMain, RefusesWhatIsNotAMovie) {
  testkit::ScratchDir dir;
  testkit::write_file(dir.path("junk.vxl"), std::vector<uint8_t>(200, 'x'));
  // Both a file of 200 'x' bytes and a path that does not exist must fail with exit code 1. The
  // error must be exactly one line that starts with "vexil: ": rfind(prefix, 0) tests the start,
  // and the only newline has to be the last character.
  for (const std::string& path : {dir.path("junk.vxl"), dir.path("missing.vxl")}) {
    std::string out, err;
    EXPECT_EQ(run_info(path, &out, &err), 1) << path;
    EXPECT_EQ(err.rfind("vexil: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

}  // namespace
