/*
 * Keeps a test process's files under one randomly named directory, made when Scratch is first
 * called. The prefix and the numbered folders of MakeScratchDir lie inside it, so RemoveScratch
 * clears them with a single call.
 */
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
      // create_directory returns false for a name that is already there, so a collision draws
      // another number and a directory is never shared.
      if (fs::create_directory(made, ec)) return made.string();
    }
    return fs::temp_directory_path().string();
  }();
  return dir;
}

}  // namespace

const std::string& PrefixRoot() {
  // Only the path is composed here; the prefix directory itself is not created.
  static std::string prefix = (std::filesystem::path(Scratch()) / "prefix").string();
  return prefix;
}

std::string MakeScratchDir(const std::string& name) {
  // One counter serves all names: "data", "temp", "data" give data-1, temp-2, data-3.
  static std::atomic<int> counter{0};
  // UTF-8 both ways: a narrow path is the ANSI code page's on Windows.
  std::string leaf = name + "-" + std::to_string(++counter);
  std::filesystem::path dir = std::filesystem::path(Scratch()) /
                              std::filesystem::path(std::u8string(leaf.begin(), leaf.end()));
  std::filesystem::create_directories(dir);
  std::u8string text = dir.u8string();
  return std::string(text.begin(), text.end());
}

std::vector<std::string> EntriesBelow(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  std::error_code ec;
  // With an error code nothing is thrown: a missing directory ends the loop at once. The order of
  // the entries is unspecified.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(fs::relative(it->path(), dir, ec).string());
  }
  return entries;
}

void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(Scratch(), ec);
}

}  // namespace kivelo::test
