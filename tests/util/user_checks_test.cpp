// The overwrite and same-file checks, answered by a fake user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testkit.h"
#include "util/user_checks.h"

namespace {

struct FakeUser {
  bool answer = false;
  std::vector<std::string> questions;
  std::vector<bool> in_dialog;
  std::vector<std::string> errors;

  // Returns callbacks that hold no capture and find this FakeUser again through the context
  // pointer, so the FakeUser must outlive every call made with the returned table.
  UtilPrompts table() {
    UtilPrompts p;
    p.context = this;
    p.ask = [](void* c, const char* q, bool dialog) {
      auto* f = static_cast<FakeUser*>(c);
      f->questions.push_back(q);
      f->in_dialog.push_back(dialog);
      return f->answer;
    };
    p.error = [](void* c, const char* text) { static_cast<FakeUser*>(c)->errors.push_back(text); };
    return p;
  }
};

}  // namespace

TEST(UtilUserChecks, OverwriteAsksOnlyForExistingFiles) {
  testkit::ScratchDir scratch;
  std::string missing = scratch.path("no_such_file.bin");
  FakeUser user;
  // A file that does not exist gives 1 without any question being asked; a null name below gives 1
  // as well.
  EXPECT_EQ(util_overwrite(missing.c_str(), false, user.table()), 1);
  EXPECT_TRUE(user.questions.empty());
  EXPECT_EQ(util_overwrite(nullptr, false, user.table()), 1);
}

TEST(UtilUserChecks, OverwriteReturnsTheAnswerToTheQuestion) {
  testkit::ScratchDir scratch;
  std::string existing = scratch.path("existing.bin");
  ASSERT_TRUE(testkit::write_file(existing, std::vector<uint8_t>{1, 2, 3}));
  for (bool dialog : {false, true}) {
    for (bool answer : {false, true}) {
      FakeUser user;
      user.answer = answer;
      // The result mirrors the answer, 1 for yes and 0 for no, in both dialog modes, and each call
      // asks exactly one question.
      EXPECT_EQ(util_overwrite(existing.c_str(), dialog, user.table()), answer ? 1 : 0);
      ASSERT_EQ(user.questions.size(), 1u);
      EXPECT_EQ(user.questions[0], "File " + existing + " exists, overwrite?");
      EXPECT_EQ(user.in_dialog[0], dialog);
    }
  }
  // A name far beyond any fixed question buffer is asked about whole.
  std::string long_name = scratch.path(std::string(150, 'n') + ".bin");
  ASSERT_TRUE(testkit::write_file(long_name, std::vector<uint8_t>{1}));
  FakeUser user;
  util_overwrite(long_name.c_str(), false, user.table());
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0], "File " + long_name + " exists, overwrite?");
}

// Two names count as one file once each is expanded to a full path: case differences, a "./" step
// and a "sub/.." detour all vanish, while the non-ASCII pair stays distinct.
TEST(UtilUserChecks, CheckForDupComparesExpandedNamesWithoutCase) {
  testkit::ScratchDir scratch;
  std::string dir = scratch.path("");
  struct Case {
    std::string first, second;
    bool same;
  } cases[] = {
      {dir + "In.avi", dir + "in.AVI", true},
      {dir + "in.avi", dir + "./in.avi", true},
      {dir + "sub/../in.avi", dir + "in.avi", true},
      {dir + "in.avi", dir + "out.avi", false},
      {dir + "\xC9.avi", dir + "\xE9.avi", false},  // only a-z compare without case
      {"", "x", false},
  };
  // Each pair is expected to give 0 with exactly one error text when it names one file, and 1 with
  // no error otherwise.
  for (const auto& c : cases) {
    FakeUser user;
    EXPECT_EQ(util_check_for_dup(c.first.c_str(), c.second.c_str(), user.table()), c.same ? 0 : 1)
        << c.first << " | " << c.second;
    if (c.same) {
      ASSERT_EQ(user.errors.size(), 1u);
      EXPECT_EQ(user.errors[0], "Output filename must be different than the input filename.");
    } else {
      EXPECT_TRUE(user.errors.empty());
    }
  }
  FakeUser user;
  // A null first name is treated as different and returns 1.
  EXPECT_EQ(util_check_for_dup(nullptr, "x", user.table()), 1);
}
