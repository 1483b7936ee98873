// VexilPly on damaged movies: a fixed sample of the corpus (truncated files, changed bytes, hostile
// headers and sound tracks) must each end without a crash or a hang. scripts/damaged-movies.sh plays
// the whole corpus.
#include "support/damaged_movies.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/testkit.h"
#include "wine/damaged_play.h"

namespace {

TEST(DamagedMovies, ASampleOfTheCorpusPlaysWithoutACrashOrAHang) {
  testkit::ScratchDir dir;
  std::string error;
  const std::vector<testkit::DamagedMovie> corpus = testkit::make_damaged_movies(dir.path(""), &error);
  ASSERT_GE(corpus.size(), 100u) << error;
  for (const std::string& name : testkit::damaged_movie_sample()) {
    const testkit::DamagedMovie* movie = nullptr;
    for (const testkit::DamagedMovie& d : corpus)
      if (d.name == name) movie = &d;
    ASSERT_NE(movie, nullptr) << name << " is not in the corpus";
    const wine_test::DamagedRun run =
        wine_test::play_damaged(wine_test::player_exe(), name, dir.path(""), movie->slow);
    EXPECT_TRUE(run.ok(movie->slow)) << name << " (" << movie->what << "): " << run.describe();
  }
}

}  // namespace
