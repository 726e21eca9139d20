#include <unistd.h>

#include "app/console.h"

namespace kivelo {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void ConnectConsole() {}
void RestoreConsole() {}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool AppendStderrTo(const std::string& path) {
  return std::freopen(path.c_str(), "a", stderr) != nullptr;
}

}  // namespace kivelo
