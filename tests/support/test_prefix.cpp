#include "tests/support/test_prefix.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace kivelo::test {
namespace {

std::string& Scratch() {
  static std::string dir = [] {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/kivelo-test-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

const std::string& PrefixRoot() {
  static std::string prefix = Scratch() + "/prefix";
  return prefix;
}

std::string MakeScratchDir(const std::string& name) {
  static std::atomic<int> counter{0};
  std::string dir = Scratch() + "/" + name + "-" + std::to_string(++counter);
  std::filesystem::create_directories(dir);
  return dir;
}

void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(Scratch(), ec);
}

}  // namespace kivelo::test
