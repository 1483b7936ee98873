// Damaged frames of stills and flics: each is delivered (blank or as far as it decodes) with one warning
// naming the file and the frame; whole files give none.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/support/media_testkit.h"
#include "platform/byteorder.h"
#include "support/noise_png.h"
#include "support/testkit.h"

namespace {

using mediakit::Messages;

const std::string kFlics = std::string(VEXIL_FIXTURES_DIR) + "/flic/";

// File offset of flic frame `frame` (from 0), walking the frame headers from offset 128.
size_t flic_frame_offset(const std::vector<uint8_t>& flic, int frame) {
  size_t at = 128;
  for (int i = 0; i < frame && at + 4 <= flic.size(); ++i) at += load_le32(&flic[at]);
  return at;
}

TEST(DamagedFrame, StillsAndFlicsWarnOncePerDamagedFrame) {
  testkit::ScratchDir dir;
  const std::string good_png = dir.path("good.png");
  const std::string cut_png = dir.path("cut.png");
  ASSERT_TRUE(testkit::make_noise_png(good_png));
  std::vector<uint8_t> png = testkit::read_file(good_png);
  ASSERT_GT(png.size(), 4000u);
  png.resize(png.size() / 2);  // inside the pixel data
  ASSERT_TRUE(testkit::write_file(cut_png, png));

  // a.fli cut 20 bytes into frame 10's data: frame 10 runs short, frame 11's header is missing.
  const std::string cut_fli = dir.path("cut.fli");
  std::vector<uint8_t> fli = testkit::read_file(kFlics + "a.fli");
  ASSERT_FALSE(fli.empty());
  fli.resize(flic_frame_offset(fli, 9) + 16 + 20);
  ASSERT_TRUE(testkit::write_file(cut_fli, fli));

  struct Case {
    std::string file;
    int frames;                    // frames read
    std::vector<int> damaged;      // frames (from 1) expected to warn, in order
  } cases[] = {
      {good_png, 1, {}},
      {cut_png, 1, {1}},
      {kFlics + "a.fli", 384, {}},
      {kFlics + "hopper.fli", 1, {}},  // its last frame's data is one padding byte short
      {kFlics + "2422.flc", 27, {}},
      {cut_fli, 11, {10, 11}},
      {kFlics + "malformed/crash-5762152299364352.fli", 1, {1}},
  };
  for (const Case& c : cases) {
    Messages::clear();
    // True-colour output: no palette analysis, which would read the frames a second time.
    GFILE* g = mediakit::open(c.file);
    ASSERT_NE(nullptr, g) << c.file;
    for (int i = 0; i < c.frames; ++i) EXPECT_TRUE(mediakit::get(g)) << c.file << " frame " << i + 1;
    std::vector<std::string> want;
    for (int frame : c.damaged) want.push_back(c.file + ": frame " + std::to_string(frame) + " is damaged or unreadable");
    EXPECT_EQ(want, Messages::of_kind(ZLT_MSG_WARNING)) << c.file;
    EXPECT_TRUE(Messages::of_kind(ZLT_MSG_ERROR).empty()) << c.file;
    GFileClose(g);
  }
}

}  // namespace
