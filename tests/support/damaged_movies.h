// A corpus of damaged movies for robustness tests: a few sound and silent movies made by our encoder,
// then truncated, with flipped bytes, with hostile header fields and with hostile sound tracks. The
// same calls always make the same files.
#pragma once

#include <string>
#include <vector>

namespace testkit {

struct DamagedMovie {
  std::string name;  // file name in the corpus folder, "BASE-DAMAGE.vxl"
  std::string what;  // the damage in words
  bool slow = false; // its header makes it play for hours: the player ends it only when asked
};

// Makes the base movies and every damaged variant in dir (which must exist). Returns the damaged ones,
// or an empty list with a reason in *error.
std::vector<DamagedMovie> make_damaged_movies(const std::string& dir, std::string* error);

// The names of a fixed sample of the corpus: one or more of each kind of damage.
std::vector<std::string> damaged_movie_sample();

}  // namespace testkit
