// Self-playing programs: the appended movie, the embedded ":offset" line and the default switches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/vexil/selfplay_build.h"
#include "tools/vexil/selfplay_patch.h"

namespace {

// A stand-in player image: some bytes, the self-play block, the 512-tilde string table entry.
std::vector<uint8_t> fake_player() {
  std::vector<uint8_t> b(100, 0xCC);
  const char* head = "SELFPLAY";
  b.insert(b.end(), head, head + 8);
  b.insert(b.end(), SELFPLAY_FIELD_SIZE, 0);
  const char* tail = "VEXILOR!";
  b.insert(b.end(), tail, tail + 8);
  b.push_back(0x00);
  b.push_back(0x02);  // length 512
  for (size_t i = 0; i < SELFPLAY_RESOURCE_CHARS; ++i) {
    b.push_back('~');
    b.push_back(0);
  }
  b.insert(b.end(), 37, 0xDD);
  return b;
}

std::string embedded(const std::vector<uint8_t>& image) {
  return std::string(reinterpret_cast<const char*>(&image[108]));
}

std::string resource(const std::vector<uint8_t>& image) {
  std::string s;
  size_t at = 108 + SELFPLAY_FIELD_SIZE + 8 + 2;
  for (size_t i = 0; i < SELFPLAY_RESOURCE_CHARS; ++i) s += static_cast<char>(image[at + 2 * i]);
  return s;
}

TEST(SelfPlayBuild, AppendsTheMovieAndNamesItsOffset) {
  const std::vector<uint8_t> player = fake_player();
  const std::vector<uint8_t> movie = {'V', 'X', 'L', '4', 1, 2, 3};
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(selfplay_build_image(player, movie, "/L /S", "/Q", &out, &error)) << error;
  ASSERT_EQ(out.size(), player.size() + movie.size());
  EXPECT_EQ(std::memcmp(&out[player.size()], movie.data(), movie.size()), 0);
  EXPECT_EQ(embedded(out), ":" + std::to_string(player.size()) + " /L /S");
  EXPECT_EQ(resource(out), "/Q" + std::string(510, '~'));
}

TEST(SelfPlayBuild, RefusesWhatCannotBeWritten) {
  const std::vector<uint8_t> player = fake_player();
  const std::vector<uint8_t> movie = {'V', 'X', 'L', '4'};
  const struct {
    std::vector<uint8_t> player, movie;
    std::string switches, defaults;
  } cases[] = {
      {player, {'R', 'I', 'F', 'F'}, "", ""},              // not a movie
      {player, movie, std::string(220, 'x'), ""},          // the embedded line does not fit
      {player, movie, "", "/Q~"},                          // a tilde would cut the defaults short
      {player, movie, "", std::string(512, 'q')},          // longer than 511
      {std::vector<uint8_t>(300, 0), movie, "", ""},       // no self-play block
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out = {42};
    std::string error;
    EXPECT_FALSE(selfplay_build_image(c.player, c.movie, c.switches, c.defaults, &out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, std::vector<uint8_t>{42});  // nothing written on failure
  }
  // Writing the defaults twice finds no untouched string the second time.
  std::vector<uint8_t> image = player;
  std::string error;
  ASSERT_TRUE(selfplay_write_default_switches(&image, "/Q", &error)) << error;
  EXPECT_FALSE(selfplay_write_default_switches(&image, "/S", &error));
}

}  // namespace
