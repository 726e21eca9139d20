/*
 * Sets up a temporary directory as the prefix of one fuzzing process and deletes it at normal
 * exit. MakeFuzzPrefix first writes the drive map and the drive folders, then sets the environment
 * variable and checks that the platform layer answers with the same directory. A failed step
 * aborts, which skips the exit handler and leaves the directory on disk.
 */
#include "fuzz/fuzz_prefix.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/prefix.h"

namespace kivelo::fuzz {
namespace {

namespace fs = std::filesystem;

std::string& PrefixToRemove() {
  static std::string dir;
  return dir;
}

void RemovePrefixAtExit() { RemoveHostTree(PrefixToRemove()); }

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz prefix: %s\n", what.c_str());
  std::abort();
}

}  // namespace

std::string MakeFuzzPrefix(const std::vector<DriveLine>& drives) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivelo-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create " + pattern);
  std::string prefix = pattern;
  std::ofstream ini(prefix + "/drives.ini");
  for (const auto& d : drives) {
    ini << "[" << d.letter << "]\npath=" << d.path << "\ntype=fixed\n";
    if (d.free) ini << "free=" << *d.free << "\n";
    std::error_code ec;
    fs::create_directories(fs::path(prefix) / d.path, ec);
    if (ec) Fail("cannot create drive " + d.path);
  }
  // Closing flushes the buffered text, so a write that fails late still shows in the stream state
  // tested next.
  ini.close();
  if (!ini) Fail("cannot write drives.ini");
  setenv("KIVELO_PREFIX", prefix.c_str(), 1);
  if (platform::PrefixDir() != prefix) Fail("the prefix is not " + prefix);
  // Assigned before the handler is registered: exit work runs in reverse order, so the string
  // outlives the handler that reads it.
  PrefixToRemove() = prefix;
  std::atexit(RemovePrefixAtExit);
  return prefix;
}

bool RemoveHostTree(const std::string& host_dir) {
  if (host_dir.empty()) return true;
  std::error_code ec;
  // remove_all removes links themselves, never what they point to.
  fs::remove_all(host_dir, ec);
  return !ec && !fs::exists(fs::symlink_status(host_dir));
}

}  // namespace kivelo::fuzz
