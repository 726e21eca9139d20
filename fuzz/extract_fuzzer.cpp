// Package archives (downloaded, so shaped by whoever controls the server) extracted into a
// scratch folder: whatever the archive holds, nothing is written outside that folder, and no
// link written there leads outside it. The folder is emptied after each input.
//
// Per input only what the input can change is looked at: the archive is read where libFuzzer
// holds it, the scratch folder stays (only its contents go), and the rest of the prefix is
// watched through inotify instead of walked, so any change outside the folder is one event
// read at the end.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "extract/archive_extractor.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_prefix.h"

// A header may state a buffer of gigabytes that libarchive asks for before it finds the data
// missing; under AddressSanitizer each such allocation costs seconds of shadow memory. Here
// large allocations fail as on a machine without the memory, which libarchive must handle.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

namespace {

using kivelo::fuzz::Check;

namespace fs = std::filesystem;

constexpr char16_t kScratch[] = u"C:\\work\\out";
constexpr char16_t kArchiveName[] = u"package.7z";
// What an extraction may write: the drive's free space is capped at 16 MiB (the smaller
// bound), and a declared size takes the declared-size path too. Enough for every seed.
constexpr int64_t kFreeBytes = 16 << 20;
constexpr int64_t kDeclaredSize = 1 << 20;

std::string g_scratch;  // host path
int g_inotify = -1;
std::map<int, std::string> g_watched;  // watch descriptor -> directory

bool Within(const fs::path& path, const fs::path& dir) {
  auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return d == dir.end();
}

constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Every directory of the prefix but the scratch folder's contents: a change in any of them is
// a write outside the folder.
void WatchPrefix(const std::string& prefix) {
  g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  Check(g_inotify >= 0, "inotify is available");
  auto watch = [](const std::string& dir) {
    int wd = inotify_add_watch(g_inotify, dir.c_str(), kChanges | IN_DONT_FOLLOW | IN_ONLYDIR);
    Check(wd >= 0, "the prefix folder " + dir + " can be watched");
    g_watched[wd] = dir;
  };
  watch(prefix);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(prefix, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->path() == g_scratch) {
      it.disable_recursion_pending();
    } else if (it->is_directory(ec) && !it->is_symlink(ec)) {
      watch(it->path().string());
    }
  }
  Check(!ec, "the prefix can be listed");
}

// Fails at the first change the inotify queue holds. The platform layer may take its lock
// files while translating paths, and the archive may set the times of the scratch folder
// itself (its "." item): neither is a write outside.
void CheckNothingChangedOutside() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t n = read(g_inotify, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Check(n < 0 && errno == EAGAIN, "the inotify queue can be read");
      return;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      Check((e->mask & IN_Q_OVERFLOW) == 0,
            "so many changes outside the scratch folder that "
            "inotify dropped some");
      if (e->mask & IN_IGNORED) continue;  // follows the DELETE_SELF reported already
      const std::string path = g_watched[e->wd] + (e->len > 0 ? "/" + std::string(e->name) : "");
      if (path.ends_with(".lock")) continue;
      if (path == g_scratch && (e->mask & ~IN_ISDIR) == IN_ATTRIB) continue;
      Check(false, "changed outside the scratch folder: " + path);
    }
  }
}

// One walk of what the archive wrote: a symbolic link's target, read relative to its folder,
// stays below the scratch folder, and a file with several names has them all there. Folders
// get their owner's rights back, so that emptying the scratch folder cannot stop at one.
void CheckLinksAndMakeRemovable() {
  const fs::path scratch = fs::path(g_scratch).lexically_normal();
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
    } else if (S_ISDIR(st.st_mode) && (st.st_mode & S_IRWXU) != S_IRWXU) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  Check(!ec, "the scratch folder can be listed");
  for (const auto& [inode, count] : names) {
    Check(count.first == count.second, "a hard link of an extracted file lies outside");
  }
}

void EmptyScratch() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_scratch, ec)) {
    Check(kivelo::fuzz::RemoveHostTree(entry.path().string()), "the scratch folder is emptied");
  }
  Check(!ec, "the scratch folder can be listed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string prefix = kivelo::fuzz::MakeFuzzPrefix({{'C', "drive_c", kFreeBytes}});
  g_scratch = prefix + "/drive_c/work/out";
  std::error_code ec;
  fs::create_directories(g_scratch, ec);
  // A relative host path would land here: it must stay empty too.
  fs::create_directories(prefix + "/cwd", ec);
  if (chdir((prefix + "/cwd").c_str()) != 0) std::abort();
  WatchPrefix(prefix);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivelo::ArchiveExtractor extractor(data, size, kArchiveName);
  extractor.SetDeclaredSize(kDeclaredSize);
  extractor.Extract(kScratch, nullptr);

  CheckLinksAndMakeRemovable();
  CheckNothingChangedOutside();
  EmptyScratch();
  return 0;
}
