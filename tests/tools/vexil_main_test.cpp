// The vexil dispatcher: help on request (stdout, exit 0) and after a mistake (stderr, exit 2), naming
// every subcommand and every option each subcommand takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/vexil/commands.h"

namespace {

struct Outcome {
  int code;
  std::string out, err;
};

Outcome run(std::vector<std::string> args, const VexilCommand* extra = nullptr) {
  args.insert(args.begin(), "vexil");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Outcome r;
  r.code = vexil_main(static_cast<int>(argv.size()), argv.data(), extra);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// Every subcommand with every option its parser accepts.
const struct {
  const char* command;
  std::vector<const char*> options;
} kCommands[] = {
    {"decode", {"--preload"}},
    {"encode", {"--vxl2", "--vxl4", "--ring", "--rate", "--interlace", "--double", "--sound", "--sound-coding",
                "--sound-lead"}},
    {"info", {}},
    {"patch-selfplay", {}},
    {"selfplay", {"--defaults"}},
    {"synth", {"--fps", "--seed"}},
};

TEST(VexilMain, HelpShowsEveryCommandAndOption) {
  for (const char* ask : {"help", "--help", "-h"}) {
    const Outcome r = run({ask});
    EXPECT_EQ(r.code, 0) << ask;
    EXPECT_EQ(r.err, "") << ask;
    for (const auto& c : kCommands) {
      EXPECT_NE(r.out.find(std::string("usage: vexil ") + c.command + " "), std::string::npos) << ask << " " << c.command;
      for (const char* o : c.options) EXPECT_NE(r.out.find(o), std::string::npos) << c.command << " " << o;
    }
  }
  // Help on one command shows only its usage.
  const Outcome one = run({"help", "synth"});
  EXPECT_EQ(one.code, 0);
  EXPECT_EQ(one.out, VEXIL_SYNTH_USAGE);
  // No command, an unknown one, or help on an unknown one: the whole usage on stderr, exit code 2.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"bogus"}, {"help", "bogus"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.code, 2) << args.size();
    EXPECT_NE(r.err.find("usage: vexil encode"), std::string::npos) << args.size();
    EXPECT_NE(r.err.find("--sound-lead"), std::string::npos) << args.size();
  }
}

// The program's own subcommand (vexil play) is listed in name order, helped and run like the others.
int fake_play(int argc, char** argv) { return argc == 2 && std::string(argv[1]) == "x.vxl" ? 7 : 8; }

TEST(VexilMain, TheProgramsOwnCommandJoinsTheOthers) {
  const VexilCommand play = {"play", fake_play, "usage: vexil play MOVIE.vxl... [--fast]\n"};
  const Outcome all = run({"help"}, &play);
  const size_t at = all.out.find("usage: vexil play ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(all.out.find("usage: vexil patch-selfplay "), at);
  EXPECT_GT(all.out.find("usage: vexil selfplay "), at);
  EXPECT_EQ(run({"help", "play"}, &play).out, play.usage);
  EXPECT_EQ(run({"play", "x.vxl"}, &play).code, 7);
  EXPECT_EQ(run({"play", "x.vxl"}).code, 2);  // not known without it
}

}  // namespace
