// Flics as graphics inputs: the fixture animations frame by frame as Pillow decodes them (palette
// indices: Pillow widens 6-bit palettes differently), from a start frame reached by stepping with
// "Skipping frame" lines, and again after a rewind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/support/media_testkit.h"

namespace {

using mediakit::Messages;

// Pillow's frames first..first + count - 1 of a flic as palette indices, concatenated.
std::vector<uint8_t> pillow_frames(const std::string& path, int first, int count) {
  const std::string script =
      "import sys; from PIL import Image; im = Image.open(sys.argv[1])\n"
      "for i in range(int(sys.argv[2]), int(sys.argv[2]) + int(sys.argv[3])):\n"
      "    im.seek(i); sys.stdout.buffer.write(im.tobytes())";
  std::vector<uint8_t> out;
  std::FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\" '" + path + "' " + std::to_string(first) + " " +
                        std::to_string(count) + " 2>/dev/null")
                           .c_str(),
                       "r");
  if (!p) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

TEST(FlicInput, FramesFromAStartFrameAsPillowDecodesThem) {
  struct Case {
    const char* file;
    int32_t width, height;
    int start, count;
  } cases[] = {{"a.fli", 320, 200, 10, 5}, {"serenity.fli", 320, 200, 2, 1}, {"hopper.fli", 128, 128, 1, 1}};
  int compared = 0;
  for (const Case& c : cases) {
    const std::string path = std::string(VEXIL_FIXTURES_DIR) + "/flic/" + c.file;
    const std::vector<uint8_t> want = pillow_frames(path, c.start - 1, c.count);
    if (want.empty()) continue;  // Pillow cannot decode it
    ++compared;
    mediakit::OpenArgs a;
    a.flags = 1;  // 8-bit output with the source's palette: the indices as decoded
    a.start = c.start;
    a.end = c.start + c.count - 1;
    Messages::clear();
    GFILE* g = mediakit::open(path, a);
    ASSERT_NE(nullptr, g) << c.file;
    EXPECT_EQ(GFILE_TYPE_FLIC, g->type);
    EXPECT_STREQ("Flic", g->display_name);
    EXPECT_EQ(static_cast<uint32_t>(c.count), g->out_count);
    const size_t frame_bytes = want.size() / c.count;
    // The picture's own size (the input's size is the reader's padded one).
    const int32_t w = c.width, h = c.height;
    ASSERT_EQ(frame_bytes, static_cast<size_t>(w) * h) << c.file;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < c.count; ++i) {
        ASSERT_TRUE(mediakit::get(g));
        int wrong = 0;
        for (int32_t y = 0; y < h; ++y) {
          for (int32_t x = 0; x < w; ++x) {
            wrong += mediakit::pixel8(g, x, y) != want[frame_bytes * i + static_cast<size_t>(y) * w + x];
          }
        }
        EXPECT_EQ(0, wrong) << c.file << " frame " << c.start + i << " pass " << pass;
      }
      GFileReset(g);
    }
    std::vector<std::string> first = Messages::of_kind(ZLT_MSG_FIRST);
    EXPECT_EQ(c.start > 1 ? 2u : 0u, first.size()) << c.file;  // once per pass
    if (c.start > 1) {
      EXPECT_EQ("Skipping frame 1...", first[0]);
    }
    GFileClose(g);
  }
  if (compared == 0) GTEST_SKIP() << "no Pillow or no fixtures";
}

}  // namespace
