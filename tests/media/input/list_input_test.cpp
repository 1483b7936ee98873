// Lists and numbered sequences as graphics inputs: their sums at open, members one after the other, the
// skip to a start frame across members, the border a smaller member leaves, and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using mediakit::Messages;
using mediakit::OpenArgs;

// Each test gets its own scratch directory and an empty message log, so message checks see only
// that test's output.
struct ListInput : ::testing::Test {
  testkit::ScratchDir dir;
  void SetUp() override { Messages::clear(); }
  // A raw file of count frames w × h whose pixels are base + frame index.
  std::string raw(const std::string& name, uint32_t w, uint32_t h, uint32_t count, uint8_t base, int32_t rate = 0) {
    std::string path = dir.path(name);
    // The rate defaults to 0, leaving the member without its own frame rate unless a caller passes
    // one.
    testkit::write_file(path, mediakit::rawb_bytes(w, h, rate, mediakit::numbered_frames(w, h, count, base)));
    return path;
  }
  // Every call writes the same x.lst, so a later call replaces the list written earlier in the
  // test.
  std::string list(const std::string& text) {
    std::string path = dir.path("x.lst");
    testkit::write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  }
  // The grey level of the pixel at (x, y) of each frame.
  std::vector<int> levels(GFILE* g, int32_t x, int32_t y, int frames) {
    std::vector<int> out;
    // The loop stops when get fails, so a shorter vector shows the input ran out; the low byte of
    // the 32-bit pixel is the grey level.
    for (int i = 0; i < frames && mediakit::get(g); ++i) out.push_back(static_cast<int>(mediakit::pixel32(g, x, y) & 0xff));
    return out;
  }
};

// a.raw is 4×2 with frames 10..12, b.raw is 6×5 with frames 50..51 and "/S2" starts it at 51. The
// input takes the larger size, 6×5, and counts 3 + 1 = 4 output frames.
TEST_F(ListInput, MembersFollowEachOtherWithTheLargestSize) {
  raw("a.raw", 4, 2, 3, 10);
  raw("b.raw", 6, 5, 2, 50);
  GFILE* g = mediakit::open(list("# first the small one\n" + dir.path("a.raw") + "\n\n" + dir.path("b.raw") + " /S2\n"));
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(GFILE_TYPE_LIST, g->type);
  EXPECT_STREQ("List", g->display_name);
  EXPECT_EQ(6, g->source_width);
  EXPECT_EQ(5, g->source_height);
  EXPECT_EQ(4u, g->out_count);
  // A progress line is logged for each member as the list opens it.
  EXPECT_EQ((std::vector<std::string>{"Opening " + dir.path("a.raw") + "...", "Opening " + dir.path("b.raw") + "..."}),
            Messages::of_kind(ZLT_MSG_PROGRESS));
  EXPECT_EQ((std::vector<int>{10, 11, 12, 51}), levels(g, 0, 0, 4));
  // at_end is set once the last member's last frame has been delivered.
  EXPECT_EQ(1, g->at_end);
  GFileClose(g);
}

// The members hold 3 + 4 + 2 = 9 frames. Start 6 skips a.raw's 3 and b.raw's first two (20, 21),
// so output begins at 22 and 9 - 5 = 4 frames remain.
TEST_F(ListInput, AStartFrameSkipsWholeMembersAndStartsInsideTheNext) {
  raw("a.raw", 2, 2, 3, 10);
  raw("b.raw", 2, 2, 4, 20);
  raw("c.raw", 2, 2, 2, 30);
  OpenArgs args;
  args.start = 6;  // a (3) and two frames into b
  GFILE* g = mediakit::open(list(dir.path("a.raw") + "\n" + dir.path("b.raw") + "\n" + dir.path("c.raw") + "\n"), args);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(9u, g->total_frames);
  EXPECT_EQ(4u, g->out_count);
  EXPECT_EQ((std::vector<int>{22, 23, 30, 31}), levels(g, 1, 1, 4));
  // After a reset the input returns to the start frame (22), not to a.raw's first frame.
  GFileReset(g);
  EXPECT_EQ((std::vector<int>{22, 23}), levels(g, 1, 1, 2));
  GFileClose(g);
}

// Pixels outside the 2×2 member read as 0, so the previous 6×4 frame's value 90 does not show
// through.
TEST_F(ListInput, ASmallerMemberLeavesABlackBorder) {
  raw("big.raw", 6, 4, 1, 90);
  raw("small.raw", 2, 2, 1, 40);
  GFILE* g = mediakit::open(list(dir.path("big.raw") + "\n" + dir.path("small.raw") + "\n"));
  ASSERT_NE(nullptr, g);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(90u, mediakit::pixel32(g, 5, 3) & 0xff);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(40u, mediakit::pixel32(g, 1, 1) & 0xff);
  EXPECT_EQ(0u, mediakit::pixel32(g, 5, 3));
  EXPECT_EQ(0u, mediakit::pixel32(g, 2, 0));
  GFileClose(g);
}

TEST_F(ListInput, ANumberedSequenceIsAList) {
  for (int i = 8; i <= 10; ++i) raw("s" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".raw", 1, 1, 1, static_cast<uint8_t>(i));
  GFILE* g = mediakit::open(dir.path("s???.raw") + "*8-10");
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(3u, g->out_count);
  EXPECT_EQ((std::vector<int>{8, 9, 10}), levels(g, 0, 0, 3));
  GFileClose(g);
  // Without a last number it runs until the first missing file.
  g = mediakit::open(dir.path("s???.raw") + "*9");
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(2u, g->out_count);
  GFileClose(g);
}

// Each member holds 10 frames timed at 30 and output at 15, so every second frame is taken: 5 from
// each member, 10 in all. If the list applied the rates a second time, fewer frames would come
// out.
TEST_F(ListInput, RatesAreAppliedOnceByTheMembers) {
  raw("a.raw", 1, 1, 10, 0);
  raw("b.raw", 1, 1, 10, 100);
  OpenArgs args;
  args.timing_num = 30;
  args.timing_den = 1;
  args.out_num = 15;
  args.out_den = 1;
  GFILE* g = mediakit::open(list(dir.path("a.raw") + "\n" + dir.path("b.raw") + "\n"), args);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(10u, g->out_count);
  EXPECT_EQ(15u, g->out_num);
  EXPECT_EQ((std::vector<int>{0, 2, 4, 6, 8, 100, 102}), levels(g, 0, 0, 7));
  GFileClose(g);
}

// An empty list, a missing member and a missing list file each make the open fail with a single
// error naming the cause.
TEST_F(ListInput, FailuresOfTheListAndItsMembers) {
  EXPECT_EQ(nullptr, mediakit::open(list("# nothing\n\n")));
  EXPECT_EQ(std::vector<std::string>{"No files in the list file."}, Messages::of_kind(ZLT_MSG_ERROR));
  Messages::clear();
  raw("a.raw", 1, 1, 1, 0);
  EXPECT_EQ(nullptr, mediakit::open(list(dir.path("a.raw") + "\n" + dir.path("gone.raw") + "\n")));
  EXPECT_EQ(std::vector<std::string>{"Error opening: " + dir.path("gone.raw")}, Messages::of_kind(ZLT_MSG_ERROR));
  Messages::clear();
  EXPECT_EQ(nullptr, mediakit::open(dir.path("missing.lst")));
  EXPECT_EQ(std::vector<std::string>{"Error opening: " + dir.path("missing.lst")}, Messages::of_kind(ZLT_MSG_ERROR));
}

}  // namespace
