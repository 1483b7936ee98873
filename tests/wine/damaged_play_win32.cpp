// Plays the whole damaged-movie corpus (or its fixed sample) in VexilPly and reports how each run
// ended; exits 1 when any crashed, hung, or did not end by itself (except the ones whose header makes
// them play for hours). Run it under Wine through scripts/damaged-movies.sh.
//
// Usage: damaged_play PLAYER.exe DIR [--sample]   (DIR must exist; the corpus is made there)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/damaged_movies.h"
#include "wine/damaged_play.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: damaged_play PLAYER.exe DIR [--sample]\n");
    return 2;
  }
  const std::string exe = wine_test::windows_path(argv[1]), dir = wine_test::windows_path(argv[2]);
  const bool sample = argc > 3 && std::strcmp(argv[3], "--sample") == 0;
  std::string error;
  std::vector<testkit::DamagedMovie> corpus = testkit::make_damaged_movies(dir, &error);
  if (corpus.empty()) {
    std::fprintf(stderr, "damaged_play: %s\n", error.c_str());
    return 2;
  }
  if (sample) {
    std::vector<testkit::DamagedMovie> chosen;
    for (const std::string& name : testkit::damaged_movie_sample())
      for (const testkit::DamagedMovie& d : corpus)
        if (d.name == name) chosen.push_back(d);
    corpus = chosen;
  }
  int counts[6] = {};
  int bad = 0;
  for (const testkit::DamagedMovie& d : corpus) {
    const wine_test::DamagedRun run = wine_test::play_damaged(exe, d.name, dir, d.slow);
    ++counts[run.outcome];
    const bool ok = run.ok(d.slow);
    if (!ok) ++bad;
    std::printf("%-4s %-36s %s: %s\n", ok ? "ok" : "BAD", d.name.c_str(), d.what.c_str(),
                run.describe().c_str());
    std::fflush(stdout);
  }
  std::printf(
      "%zu damaged movies: %d ended, %d quit when asked, %d crashed, %d hung, %d not started, %d died\n",
      corpus.size(), counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
  return bad ? 1 : 0;
}
