// Runs "vexil convert" in the test's own process with --quiet: the arguments after the command name.
#pragma once

#include <string>
#include <vector>

#include "tools/vexil/commands.h"

namespace testkit {

inline int run_convert(std::vector<std::string> args) {
  args.insert(args.begin(), "convert");
  args.push_back("--quiet");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  return vexil_convert_main(static_cast<int>(argv.size()), argv.data());
}

}  // namespace testkit
