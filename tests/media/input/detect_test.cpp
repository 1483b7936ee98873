// Detection: the order the rows are tried in for a name without extension, the name the record keeps,
// rows switched off, missing files and overlong names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "media/input/detect.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using mediakit::Messages;

std::vector<std::pair<int32_t, std::string>> g_tried;
void record_try(int32_t row, const char* name) { g_tried.emplace_back(row, name); }

struct DetectTest : ::testing::Test {
  testkit::ScratchDir dir;
  void SetUp() override {
    g_tried.clear();
    Messages::clear();
    gfile_detect_set_hook(record_try);
  }
  void TearDown() override {
    gfile_detect_set_hook(nullptr);
    for (int32_t row = 1; row < GFILE_ROW_COUNT; ++row) gfile_detect_enable(row, true);
  }
  std::string raw(const std::string& name) {
    std::string path = dir.path(name);
    testkit::write_file(path, mediakit::rawb_bytes(4, 2, 0, mediakit::numbered_frames(4, 2, 3)));
    return path;
  }
};

TEST_F(DetectTest, ANameWithoutExtensionTriesTheRowsInOrder) {
  const std::string clip = dir.path("clip");
  EXPECT_EQ(nullptr, mediakit::open(clip));
  std::vector<std::pair<int32_t, std::string>> want = {
      {GFILE_ROW_WAV, clip + ".wav"},  {GFILE_ROW_FLIC, clip},          {GFILE_ROW_VEXILOR, clip + ".vxl"},
      {GFILE_ROW_ZARN, clip + ".zrn"}, {GFILE_ROW_PROGRAM, clip},       {GFILE_ROW_RLA, clip + ".rla"},
      {GFILE_ROW_BMP, clip + ".bmp"},  {GFILE_ROW_PCX, clip + ".pcx"},  {GFILE_ROW_TGA, clip + ".tga"},
      {GFILE_ROW_GIF, clip + ".gif"},  {GFILE_ROW_DIRECTSHOW, clip + ".wmv"},
      // clip.avi does not exist: on to QuickTime, and clip.mov does not either: the loop ends.
      {GFILE_ROW_PNG, clip + ".png"},  {GFILE_ROW_SOUND, clip},         {GFILE_ROW_RAW, clip + ".raw"},
  };
  EXPECT_EQ(want, g_tried);
  EXPECT_EQ(std::vector<std::string>{"Error opening: " + clip}, Messages::of_kind(ZLT_MSG_ERROR));
}

TEST_F(DetectTest, TheRecordKeepsTheNameThatMatched) {
  raw("clip.raw");
  GFILE* g = mediakit::open(dir.path("clip"));
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(dir.path("clip.raw"), g->file_name);
  EXPECT_EQ(GFILE_TYPE_RAW, g->type);
  EXPECT_EQ(3u, g->total_frames);
  GFileClose(g);
}

TEST_F(DetectTest, ARowSwitchedOffRefuses) {
  raw("clip.raw");
  gfile_detect_enable(GFILE_ROW_RAW, false);
  EXPECT_EQ(nullptr, mediakit::open(dir.path("clip")));
  gfile_detect_enable(GFILE_ROW_RAW, true);
  GFILE* g = mediakit::open(dir.path("clip"));
  EXPECT_NE(nullptr, g);
  GFileClose(g);
}

TEST_F(DetectTest, AMissingFileWithAnExtensionFailsAtOnce) {
  EXPECT_EQ(nullptr, mediakit::open(dir.path("nothing.avi")));
  EXPECT_TRUE(g_tried.empty());
  EXPECT_EQ(std::vector<std::string>{"Error opening: " + dir.path("nothing.avi")}, Messages::of_kind(ZLT_MSG_ERROR));
}

TEST_F(DetectTest, AFileWithAnExtensionRunsTheRowsUnderItsOwnName) {
  const std::string path = raw("movie.dat");
  GFILE* g = mediakit::open(path);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(path, g->file_name);
  for (const auto& t : g_tried) EXPECT_EQ(path, t.second) << t.first;
  // A QuickTime name runs the movie rows twice before giving up on them.
  GFileClose(g);
}

TEST_F(DetectTest, NamesThatDoNotFitTheRecordAreRefused) {
  const std::string longer = dir.path(std::string(130, 'n') + ".raw");
  EXPECT_EQ(nullptr, mediakit::open(longer));
  EXPECT_EQ(1u, Messages::of_kind(ZLT_MSG_ERROR).size());
  EXPECT_EQ(nullptr, mediakit::open(""));
  EXPECT_EQ(nullptr, GFileOpen(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2, nullptr, nullptr,
                               nullptr));
}

TEST_F(DetectTest, QuickTimeNamesTryTheMovieRowsInTheirOwnOrder) {
  const std::string path = raw("movie.mov");
  GFILE* g = mediakit::open(path);
  ASSERT_NE(nullptr, g);  // in the end the raw row takes it
  std::vector<int32_t> rows;
  for (const auto& t : g_tried) rows.push_back(t.first);
  std::vector<int32_t> want = {GFILE_ROW_WAV, GFILE_ROW_FLIC, GFILE_ROW_VEXILOR, GFILE_ROW_ZARN, GFILE_ROW_PROGRAM,
                               GFILE_ROW_RLA, GFILE_ROW_BMP,  GFILE_ROW_PCX,     GFILE_ROW_TGA,  GFILE_ROW_GIF,
                               // first pass: no DirectShow or AVI, no JPEG for a QuickTime name
                               GFILE_ROW_TIF, GFILE_ROW_QUICKTIME,
                               // second pass: the refused AVI ends the loop
                               GFILE_ROW_DIRECTSHOW, GFILE_ROW_AVI, GFILE_ROW_PNG, GFILE_ROW_SOUND, GFILE_ROW_RAW};
  EXPECT_EQ(want, rows);
  GFileClose(g);
}

}  // namespace
