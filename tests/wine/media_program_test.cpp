// Movies embedded in programs: a self-playing program made like `vexil selfplay` does, its string
// table naming the movie's offset, opened as a graphics input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/input/exe_resource.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/selfplay_build.h"
#include "tools/vexil/synth.h"
#include "wine/player_process.h"

namespace {

TEST(ProgramMovie, TheMovieInsideASelfPlayingProgram) {
  testkit::ScratchDir dir;
  const std::string raw = dir.path("in.raw"), movie = dir.path("in.vxl");
  ASSERT_TRUE(synth_write_rawb(raw, SYNTH_ANIMATION, 24, 16, 6, 4000, 5));
  std::string error;
  ASSERT_TRUE(EncodeMovie(raw, movie, EncodeOptions(), nullptr, &error)) << error;
  const std::vector<uint8_t> player = testkit::read_file(wine_test::player_exe());
  ASSERT_FALSE(player.empty());
  std::vector<uint8_t> program;
  // The default switches (string 1) name the movie's offset, which is the player's size.
  const std::string offset = ":" + std::to_string(player.size());
  ASSERT_TRUE(selfplay_build_image(player, testkit::read_file(movie), "", offset, &program, &error)) << error;
  const std::string exe = dir.path("show.exe");
  ASSERT_TRUE(testkit::write_file(exe, program));

  uint64_t found = 0;
  ASSERT_TRUE(exe_find_movie_offset(exe.c_str(), &found));
  EXPECT_EQ(player.size(), found);

  mediakit::OpenArgs a;
  a.flags = 1;
  GFILE* p = mediakit::open(exe, a);
  GFILE* m = mediakit::open(movie, a);
  ASSERT_NE(nullptr, p);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(GFILE_TYPE_VEXILOR, p->type);
  EXPECT_EQ(exe, p->file_name);
  EXPECT_EQ(6u, p->out_count);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(mediakit::get(p));
    ASSERT_TRUE(mediakit::get(m));
    EXPECT_EQ(std::vector<uint8_t>(m->output, m->output + m->output_pitch * m->canvas_height),
              std::vector<uint8_t>(p->output, p->output + p->output_pitch * p->canvas_height))
        << i;
  }
  GFileReset(p);
  ASSERT_TRUE(mediakit::get(p));
  GFileClose(p);
  GFileClose(m);

  // The player itself names no movie: not an input.
  EXPECT_EQ(nullptr, mediakit::open(wine_test::player_exe()));
}

}  // namespace
