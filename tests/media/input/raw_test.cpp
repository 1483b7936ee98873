// Raw frame files: header checks, palette and pixel records, kept frames, truncated files and the rate
// code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using mediakit::RawFrame;

struct RawTest : ::testing::Test {
  testkit::ScratchDir dir;
  // Every call uses "f.raw" unless a name is given, so each case overwrites the previous file.
  std::string write(const std::vector<uint8_t>& bytes, const std::string& name = "f.raw") {
    std::string path = dir.path(name);
    testkit::write_file(path, bytes);
    return path;
  }
};

TEST_F(RawTest, HeadersThatAreRefused) {
  struct Case {
    const char* why;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no frames", mediakit::rawb_bytes(4, 4, 0, {}, 0)},
      {"zero width", mediakit::rawb_bytes(0, 4, 0, mediakit::numbered_frames(1, 1, 1))},
      {"too wide", mediakit::rawb_bytes(16385, 1, 0, {}, 1)},
      {"too tall", mediakit::rawb_bytes(1, 16385, 0, {}, 1)},
      {"short header", std::vector<uint8_t>{'R', 'A', 'W', 'B', 1, 0, 0, 0, 4}},
      {"wrong magic", std::vector<uint8_t>{'R', 'A', 'W', 'C', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    GFILE* g = mediakit::open(write(c.bytes));
    EXPECT_EQ(nullptr, g) << c.why;
    GFileClose(g);
  }
}

TEST_F(RawTest, RecordsPalettesAndKeptFrames) {
  std::vector<RawFrame> frames = mediakit::numbered_frames(3, 2, 4, 10);
  // With no pixels, frame 2 repeats frame 1's value 11.
  frames[2].pixels.clear();  // keeps frame 1's pixels
  // Frame 3 gets an all-black palette except red 200 at index 13, which is its pixel value 10 + 3.
  frames[3].palette.assign(768, 0);
  frames[3].palette[3 * 13] = 200;  // index 13 becomes red
  GFILE* g = mediakit::open(write(mediakit::rawb_bytes(3, 2, -40, frames)));
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(25u, g->file_num);  // -40: 40 ms per frame
  EXPECT_EQ(1u, g->file_den);
  // The grey palette makes index 10 show as 0x0a0a0a and 11 as 0x0b0b0b. Frame 2 repeats 0x0b0b0b,
  // and frame 3's index 13 shows as 0xc80000.
  std::vector<uint32_t> want = {0x0a0a0a, 0x0b0b0b, 0x0b0b0b, 0xc80000};
  for (uint32_t want_pixel : want) {
    ASSERT_TRUE(mediakit::get(g));
    EXPECT_EQ(want_pixel, mediakit::pixel32(g, 2, 1));
  }
  // at_end is set once the last of the four frames has been delivered.
  EXPECT_EQ(1, g->at_end);
  GFileClose(g);
}

TEST_F(RawTest, ATruncatedFileStopsAtItsEndAndKeepsThePicture) {
  std::vector<uint8_t> bytes = mediakit::rawb_bytes(4, 4, 0, mediakit::numbered_frames(4, 4, 2, 7), 50);
  // The three cuts are the whole file, 5 bytes short, and a cut that lands 2 bytes past the first
  // 4 x 4 frame's pixels, so every later frame is missing.
  for (size_t cut : {bytes.size(), bytes.size() - 5, size_t{20 + 4 + 768 + 4 + 16 + 2}}) {
    GFILE* g = mediakit::open(write(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)));
    ASSERT_NE(nullptr, g);
    // The frame count from the header stands even when the file is truncated, and all 50 gets
    // succeed.
    EXPECT_EQ(50u, g->out_count);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(mediakit::get(g));
    EXPECT_EQ(1, g->at_end);
    // The last whole frame stays the picture (8 when the second frame was complete, else 7).
    const uint32_t v = mediakit::pixel32(g, 0, 0) & 0xff;
    EXPECT_TRUE(v == 7 || v == 8) << v;
    GFileClose(g);
  }
  // A file of nothing but palette records ends too.
  std::vector<uint8_t> palettes = mediakit::rawb_bytes(2, 2, 0, {}, 5);
  // Three records, each a zero word and 768 palette bytes, with no pixels at all. All five
  // announced frames must still be delivered.
  for (int i = 0; i < 3; ++i) {
    testkit::put_u32(&palettes, 0);
    palettes.resize(palettes.size() + 768, static_cast<uint8_t>(i));
  }
  GFILE* g = mediakit::open(write(palettes));
  ASSERT_NE(nullptr, g);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(mediakit::get(g));
  GFileClose(g);
}

TEST_F(RawTest, ARateCodeOfZeroIsFifteenFramesASecond) {
  GFILE* g = mediakit::open(write(mediakit::rawb_bytes(1, 1, 0, mediakit::numbered_frames(1, 1, 1))));
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(15u, g->file_num);
  EXPECT_EQ(1u, g->file_den);
  EXPECT_EQ(-6666, g->period);
  GFileClose(g);
}

}  // namespace
