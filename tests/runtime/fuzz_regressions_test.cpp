// Every movie the fuzzers found a fault with (fuzz/regressions, but for the flic-* and kit-* files of the
// other formats' fuzzers) plays again, from memory and streamed
// from a file, through the fuzzers' own harness; the sanitizer build checks that nothing goes wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness/play_harness.h"
#include "support/testkit.h"

TEST(FuzzRegressions, EveryFindingPlaysCleanly) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(VEXIL_SOURCE_DIR) / "fuzz" / "regressions";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  testkit::ScratchDir scratch;
  const std::string file = scratch.path("finding.vxl");
  int replayed = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name[0] == '.' || name.rfind("flic-", 0) == 0 || name.rfind("kit-", 0) == 0)
      continue;
    SCOPED_TRACE(name);
    const std::vector<uint8_t> input = testkit::read_file(e.path().string());
    fuzz_play(input.data(), input.size(), FUZZ_FROM_MEMORY, nullptr);
    fuzz_play(input.data(), input.size(), FUZZ_FROM_FILE, file.c_str());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}
