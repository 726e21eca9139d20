// Runs a shell command as a user would, for tests of the command-line tools.
#pragma once

#include <string>

namespace kivelo::test {

struct ShellRun {
  int status = -1;  // the exit status, -1 when the command did not exit normally
  std::string out;  // standard output and standard error together
};

// Runs `command` through /bin/sh with no input.
ShellRun Shell(const std::string& command);

}  // namespace kivelo::test
