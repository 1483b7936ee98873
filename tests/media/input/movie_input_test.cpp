// Movies as graphics inputs: Vexilor movies made by our encoder (against the raw frames they were made
// from), and Zarn movies through the fake decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/support/media_testkit.h"
#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/synth.h"
#include "zarn/zarn.h"

namespace {

using mediakit::Messages;
using mediakit::OpenArgs;

// Copies every byte of the output buffer, output_pitch bytes per row times canvas_height rows, so
// two canvases compare equal only when every row matches in full, pitch bytes included.
std::vector<uint8_t> canvas(const GFILE* g) {
  return std::vector<uint8_t>(g->output, g->output + static_cast<size_t>(g->output_pitch) * g->canvas_height);
}

// Each test gets a fresh scratch directory holding a synthesized raw file and the Vexilor movie
// encoded from it. The tests that follow expect 12 frames. Messages are cleared first, so earlier
// tests leave nothing behind.
struct VexilorInput : ::testing::Test {
  testkit::ScratchDir dir;
  std::string raw, movie;
  void SetUp() override {
    Messages::clear();
    raw = dir.path("in.raw");
    movie = dir.path("in.vxl");
    ASSERT_TRUE(synth_write_rawb(raw, SYNTH_ANIMATION, 32, 24, 12, 4000, 3));
    std::string error;
    ASSERT_TRUE(EncodeMovie(raw, movie, EncodeOptions(), nullptr, &error)) << error;
  }
};

TEST_F(VexilorInput, FramesAreTheRawFramesTheyWereMadeFrom) {
  OpenArgs a;
  a.flags = 1;  // 8-bit output with the source's palette: indices as decoded
  GFILE* v = mediakit::open(dir.path("in"), a);  // found as in.vxl
  GFILE* r = mediakit::open(raw, a);
  ASSERT_NE(nullptr, v);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(GFILE_TYPE_VEXILOR, v->type);
  EXPECT_STREQ("Vexilor", v->display_name);
  EXPECT_EQ(movie, v->file_name);
  EXPECT_EQ(12u, v->out_count);
  EXPECT_EQ(25u, v->file_num);
  EXPECT_EQ(0, v->has_sound);
  // Both inputs advance in lockstep, so frame i of the movie is checked against frame i of the raw
  // file.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(mediakit::get(v));
    ASSERT_TRUE(mediakit::get(r));
    EXPECT_EQ(canvas(r), canvas(v)) << i;
  }
  GFileClose(v);
  GFileClose(r);
}

// Both inputs start at frame 4, so their first delivered pictures must match.
TEST_F(VexilorInput, AStartFrameSkipsWithMessagesAndResetComesBack) {
  OpenArgs a;
  a.start = 4;
  GFILE* v = mediakit::open(movie, a);
  OpenArgs b;
  b.start = 4;
  GFILE* r = mediakit::open(raw, b);
  ASSERT_NE(nullptr, v);
  // Clearing after both opens keeps only the messages from the two first gets, v's first and then
  // r's.
  Messages::clear();
  ASSERT_TRUE(mediakit::get(v));
  ASSERT_TRUE(mediakit::get(r));
  EXPECT_EQ(canvas(r), canvas(v));
  EXPECT_EQ(std::vector<std::string>{"Skipping frame 1..."}, Messages::of_kind(ZLT_MSG_FIRST));
  std::vector<std::string> progress = Messages::of_kind(ZLT_MSG_PROGRESS);
  // Positions count from the start of the file (the raw input's line comes last).
  EXPECT_EQ((std::vector<std::string>{"Processing frame 4 of 12...", "Skipping frame 2...", "Skipping frame 3...",
                                      "Processing frame 4 of 12..."}),
            progress);
  // The picture after the start frame is kept to check that reset replays the same sequence.
  ASSERT_TRUE(mediakit::get(v));
  const std::vector<uint8_t> second = canvas(v);
  // Reset goes back to the start frame, not to frame 1. The next picture equals r's frame-4
  // canvas, which is still unchanged, and the one after equals the saved second picture.
  GFileReset(v);
  ASSERT_TRUE(mediakit::get(v));
  EXPECT_EQ(canvas(r), canvas(v));
  ASSERT_TRUE(mediakit::get(v));
  EXPECT_EQ(second, canvas(v));
  GFileClose(v);
  GFileClose(r);
}

TEST(ZarnInput, FramesWithAlphaKeptOrCleared) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("a_fake.zrn");
  testkit::write_file(path, {1});
  mediakit::FakeZarn zarn(6, 4, 5, true, 2);
  // The same file is opened twice, first with alpha cleared and then with it kept.
  for (bool keep : {false, true}) {
    OpenArgs a;
    a.flags = keep ? uint32_t{GFILE_KEEP_ALPHA} : 0u;
    a.start = 3;
    GFILE* g = mediakit::open(dir.path("a_fake"), a);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(GFILE_TYPE_ZARN, g->type);
    EXPECT_EQ(1, g->has_alpha);
    EXPECT_EQ(1, g->has_sound);
    EXPECT_EQ(100u, g->track_format[0]);
    EXPECT_EQ(25u, g->file_num);
    EXPECT_EQ(3u, g->out_count);
    ASSERT_TRUE(mediakit::get(g));
    // The top bit is the kept alpha and appears only with GFILE_KEEP_ALPHA; the low byte 2 is the
    // colour value expected at (5, 3).
    EXPECT_EQ((keep ? 0x80000000u : 0u) | 2u, mediakit::pixel32(g, 5, 3));
    EXPECT_EQ(1u, mediakit::FakeZarn::full_copies);  // the first copy after the skip is whole
    ASSERT_TRUE(mediakit::get(g));
    EXPECT_EQ((keep ? 0x80000000u : 0u) | 3u, mediakit::pixel32(g, 0, 0));
    GFileReset(g);
    EXPECT_EQ(1u, mediakit::FakeZarn::first_frames);
    ASSERT_TRUE(mediakit::get(g));
    // Masking to the low 24 bits checks the colour alone, whichever alpha mode is in effect.
    EXPECT_EQ(2u, mediakit::pixel32(g, 0, 0) & 0xffffff);
    GFileClose(g);
    // The FakeZarn counters are static, so they are zeroed here; otherwise the second pass would
    // see 2 and fail.
    mediakit::FakeZarn::full_copies = mediakit::FakeZarn::first_frames = 0;
  }
}

// No FakeZarn object exists in this test, so the same one-byte file, and handle 0, open to
// nothing.
TEST(ZarnInput, TheBuiltInDecoderDeclines) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("fake.zrn");
  testkit::write_file(path, {1});
  EXPECT_EQ(nullptr, ZarnOpen(path.c_str()));
  EXPECT_EQ(nullptr, ZarnOpenFromHandle(0));
  EXPECT_EQ(nullptr, mediakit::open(path));
}

TEST(ZarnInput, PlatformFeatureMask) {
  // The mask is state shared by all four calls. The first call changes nothing and reads the
  // current mask; the second sets 0x100; the third clears 0x100 and MMX again; the last re-sets
  // bits that are already set.
  const uint32_t start = ZarnControlPlatformFeatures(0, 0);
  EXPECT_EQ(start | 0x100u, ZarnControlPlatformFeatures(0x100, 0));
  EXPECT_EQ(start & ~uint32_t{ZARN_FEATURE_MMX}, ZarnControlPlatformFeatures(0, 0x100u | ZARN_FEATURE_MMX));
  EXPECT_EQ(start, ZarnControlPlatformFeatures(start, 0));
}

}  // namespace
