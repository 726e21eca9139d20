// Package archives (downloaded, so shaped by whoever controls the server) extracted into a
// scratch folder: whatever the archive holds, nothing is written outside that folder, and no
// link written there leads outside it. The folder is emptied after each input.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "extract/archive_extractor.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_prefix.h"

namespace {

using kivelo::fuzz::Check;

namespace fs = std::filesystem;

constexpr char16_t kArchive[] = u"C:\\in\\package.7z";
constexpr char16_t kScratch[] = u"C:\\work\\out";

std::string g_prefix;
std::string g_archive;  // host paths
std::string g_scratch;
// Every entry of the prefix outside the scratch folder, as it was before the first input.
std::set<std::string> g_before;

bool Within(const fs::path& path, const fs::path& dir) {
  auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return d == dir.end();
}

// Every entry of the prefix but the scratch folder's contents and the prefix's own lock files
// (the platform layer may take them while translating paths).
std::set<std::string> PrefixEntries() {
  std::set<std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(g_prefix, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::string path = it->path().string();
    if (path == g_scratch || path.starts_with(g_scratch + "/")) {
      it.disable_recursion_pending();
      continue;
    }
    if (path.ends_with(".lock")) continue;
    entries.insert(path);
  }
  Check(!ec, "the prefix can be listed");
  return entries;
}

// Links in the scratch folder lead inside it: a symbolic link's target, read relative to
// its folder, stays below it, and a file with several names has them all there.
void CheckLinks() {
  const fs::path scratch = fs::path(g_scratch).lexically_normal();
  if (!fs::exists(fs::symlink_status(g_scratch))) return;                // nothing was extracted
  std::map<std::pair<dev_t, ino_t>, std::pair<nlink_t, nlink_t>> names;  // seen, expected
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(g_scratch, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    struct stat st {};
    Check(lstat(it->path().c_str(), &st) == 0, "an extracted entry can be examined");
    if (S_ISLNK(st.st_mode)) {
      fs::path target = fs::read_symlink(it->path(), ec);
      Check(!ec, "a link can be read");
      fs::path resolved = (it->path().parent_path() / target).lexically_normal();
      Check(target.is_relative() && Within(resolved, scratch),
            "link " + it->path().string() + " -> " + target.string() + " leads outside");
    } else if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
      auto& [seen, expected] = names[{st.st_dev, st.st_ino}];
      ++seen;
      expected = st.st_nlink;
    }
  }
  Check(!ec, "the scratch folder can be listed");
  for (const auto& [inode, count] : names) {
    Check(count.first == count.second, "a hard link of an extracted file lies outside");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_prefix = kivelo::fuzz::MakeFuzzPrefix({{'C', "drive_c"}});
  g_archive = g_prefix + "/drive_c/in/package.7z";
  g_scratch = g_prefix + "/drive_c/work/out";
  std::error_code ec;
  fs::create_directories(g_prefix + "/drive_c/in", ec);
  fs::create_directories(g_scratch, ec);
  std::ofstream(g_archive).put('\0');
  // A relative host path would land here: it must stay empty too.
  fs::create_directories(g_prefix + "/cwd", ec);
  if (chdir((g_prefix + "/cwd").c_str()) != 0) std::abort();
  g_before = PrefixEntries();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream archive(g_archive, std::ios::binary | std::ios::trunc);
    archive.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Check(bool(archive.flush()), "the archive is written");
  }
  kivelo::ArchiveExtractor(kArchive).Extract(kScratch, nullptr);

  CheckLinks();
  std::set<std::string> after = PrefixEntries();
  for (const std::string& path : after) {
    Check(g_before.count(path) != 0, "written outside the scratch folder: " + path);
  }
  Check(after.size() == g_before.size(), "nothing outside the scratch folder was removed");

  // Read-only folders would keep their contents: make everything removable first.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(g_scratch, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  Check(kivelo::fuzz::RemoveHostTree(g_scratch), "the scratch folder is emptied");
  return 0;
}
