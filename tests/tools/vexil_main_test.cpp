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

Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), "vexil");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Outcome r;
  r.code = vexil_main(static_cast<int>(argv.size()), argv.data());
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

}  // namespace
