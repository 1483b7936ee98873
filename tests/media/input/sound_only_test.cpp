// Sound files as graphics inputs: whatever the sound input opens becomes a sound-only input of black
// 4 x 4 frames at 15 per second for as long as the sound lasts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/support/media_testkit.h"
#include "support/testkit.h"
#include "support/wav_image.h"

namespace {

using mediakit::Messages;

TEST(SoundOnlyInput, SoundFilesBecomeBlackFramesForTheirLength) {
  testkit::ScratchDir dir;
  const struct {
    std::string file;     // written
    std::string opened;   // the name given to the graphics input
    testkit::WavShape shape;
    uint32_t bytes;       // PCM bytes in the file
    uint32_t frames;      // bytes × 15 / bytes per second + 1
  } cases[] = {
      {"tone.wav", "tone.wav", {}, 16000, 16},                   // 1 s of 8000 Hz 16-bit mono
      {"stereo.wav", "stereo", {1, 2, 22050, 8}, 22050, 8},       // found as stereo.wav; 0.5 s
      {"short.snd", "short.snd", {1, 1, 11025, 8}, 100, 1},       // under one frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Messages::clear();
    ASSERT_TRUE(testkit::write_file(dir.path(c.file), testkit::wav_image(c.shape, std::vector<uint8_t>(c.bytes, 0x40))));
    GFILE* g = mediakit::open(dir.path(c.opened));
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(GFILE_TYPE_SOUND, g->type);
    EXPECT_STREQ("Sound-only", g->display_name);
    EXPECT_EQ(dir.path(c.file), g->file_name);
    EXPECT_EQ(4, g->source_width);
    EXPECT_EQ(4, g->source_height);
    EXPECT_EQ(c.frames, g->total_frames);
    EXPECT_EQ(1u, g->has_sound);
    ASSERT_TRUE(mediakit::get(g));
    // 32-bit output: blue, green and red of every pixel are 0.
    int lit = 0;
    for (int32_t y = 0; y < g->canvas_height; ++y)
      for (int32_t x = 0; x < g->canvas_width; ++x)
        for (int k = 0; k < 3; ++k) lit += g->output[y * g->output_pitch + 4 * x + k] != 0;
    EXPECT_EQ(0, lit);
    EXPECT_TRUE(Messages::of_kind(ZLT_MSG_ERROR).empty());
    GFileClose(g);
  }
}

}  // namespace
