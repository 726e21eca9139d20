#include "tests/support/test_prefix.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>

namespace kivelo::test {
namespace {

std::string& Scratch() {
  // A new directory of a random name (mkdtemp is not there on every system).
  static std::string dir = [] {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "kivelo-test-%08x", unsigned(random()));
      fs::path made = fs::temp_directory_path() / name;
      std::error_code ec;
      if (fs::create_directory(made, ec)) return made.string();
    }
    return fs::temp_directory_path().string();
  }();
  return dir;
}

}  // namespace

const std::string& PrefixRoot() {
  static std::string prefix = (std::filesystem::path(Scratch()) / "prefix").string();
  return prefix;
}

std::string MakeScratchDir(const std::string& name) {
  static std::atomic<int> counter{0};
  std::string dir =
      (std::filesystem::path(Scratch()) / (name + "-" + std::to_string(++counter))).string();
  std::filesystem::create_directories(dir);
  return dir;
}

void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(Scratch(), ec);
}

}  // namespace kivelo::test
