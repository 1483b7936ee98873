// The progress bar of vexil convert: drawn on a pseudo-terminal, absent when standard error is a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/testkit.h"
#include "tools/vexil/commands.h"

namespace {

// Runs vexil convert with standard error on fd (a terminal or a pipe's end), then reads what reached
// read_fd.
std::string stderr_of_convert(int write_fd, int read_fd, std::vector<std::string> args) {
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(write_fd, 2);
  args.insert(args.begin(), "convert");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  const int code = vexil_convert_main(static_cast<int>(argv.size()), argv.data());
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  EXPECT_EQ(code, 0);
  std::string text;
  fcntl(read_fd, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  ssize_t got;
  while ((got = read(read_fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  return text;
}

TEST(ConvertProgress, ShowsOnATerminalAndNotInAPipe) {
  const std::string flic = std::string(VEXIL_FIXTURES_DIR) + "/flic/serenity.fli";
  if (access(flic.c_str(), R_OK) != 0) GTEST_SKIP() << "no flic fixture";
  testkit::ScratchDir dir;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string on_terminal = stderr_of_convert(slave, master, {flic, "-o", dir.path("a.vxl")});
  close(slave);
  close(master);
  EXPECT_NE(on_terminal.find("reading ["), std::string::npos) << on_terminal;
  EXPECT_NE(on_terminal.find("coding ["), std::string::npos) << on_terminal;
  EXPECT_NE(on_terminal.find("\r"), std::string::npos);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string in_pipe = stderr_of_convert(pipe_fds[1], pipe_fds[0], {flic, "-o", dir.path("b.vxl")});
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  EXPECT_EQ(in_pipe.find("frame"), std::string::npos) << in_pipe;

  // --quiet keeps a terminal silent too.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string quiet = stderr_of_convert(slave, master, {flic, "-o", dir.path("c.vxl"), "--quiet"});
  close(slave);
  close(master);
  EXPECT_EQ(quiet.find("frame"), std::string::npos) << quiet;
}

}  // namespace
