// The extraction's rules where Linux's file system shows them: links, modes and locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "extract/extract_package.h"
#include "tests/extract/extract_fixture.h"
#include "tests/support/test_prefix.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

TEST(ExtractTest, LinksThatStayInsideAreKept) {
  std::string dest = test::MakeScratchDir("link") + "/dest";
  Kivelo7z sink;
  ASSERT_TRUE(ExtractPackage(sink, Win(FixturePath("link-inside.7z")), Win(dest), 0, false));
  // The stored target text must come back unchanged and relative; reading through the link then
  // shows that the target file was extracted too.
  EXPECT_EQ(fs::read_symlink(dest + "/link"), "sub/file.txt");
  EXPECT_EQ(ReadFile(dest + "/link"), "target\n");
}

TEST(ExtractTest, StoredPermissionsMapToReadOnlyAndExecutable) {
  std::string dest = test::MakeScratchDir("modes") + "/dest";
  Kivelo7z sink;
  ASSERT_TRUE(ExtractPackage(sink, Win(FixturePath("modes.7z")), Win(dest), 0, false));
  auto mode = [&](const char* name) {
    // The mask keeps the set-id and sticky bits as well, so a match with 0755 also proves that
    // those are clear.
    return static_cast<int>(fs::status(dest + "/" + name).permissions() & fs::perms::mask);
  };
  EXPECT_EQ(mode("ro.txt"), 0444);
  EXPECT_EQ(mode("run.sh"), 0755);
  EXPECT_EQ(mode("plain.txt"), 0644);
}

TEST(ExtractTest, TemporaryFilesOfAGoneWriterAreRemovedOthersKept) {
  std::string scratch = test::MakeScratchDir("leftovers");
  const fs::path dest = fs::path(scratch) / "dest";
  const fs::path deep = dest / "nested/a/b";
  fs::create_directories(deep);
  { std::ofstream(scratch + "/outside") << "outside"; }
  // What a killed extraction leaves (empty or partly written), and what is not its to remove.
  const struct {
    fs::path path;
    const char* kind;  // "file", "locked" (a live writer holds it), "dir", "link"
    bool removed;
  } items[] = {
      {dest / ".kivelo-part-dead01", "file", true},    {deep / ".kivelo-part-dead02", "file", true},
      {deep / ".kivelo-part-live01", "locked", false}, {dest / ".kivelo-part-adir", "dir", false},
      {dest / ".kivelo-part-alink", "link", false},
  };
  std::vector<int> held;
  for (const auto& item : items) {
    if (std::string(item.kind) == "dir") {
      // The directory is empty, so a plain remove would succeed on it; it survives only if the
      // kind of item is taken into account.
      fs::create_directory(item.path);
    } else if (std::string(item.kind) == "link") {
      fs::create_symlink(scratch + "/outside", item.path);
    } else {
      std::ofstream(item.path) << (item.removed ? "" : "half");
      if (std::string(item.kind) == "locked") {
        // A flock lock belongs to the open file description, so it conflicts with a lock tried
        // through another open of the file, even in the same process. The descriptors stay open
        // until the checks are done, because closing one would release its lock.
        held.push_back(open(item.path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
      }
    }
  }
  Kivelo7z silent;
  ASSERT_TRUE(ExtractPackage(silent, Win(FixturePath("lzma2.7z")), Win(dest.string()), 0, false));
  for (const auto& item : items) {
    // symlink_status looks at the link itself, so the answer does not depend on the link's target.
    EXPECT_EQ(fs::exists(fs::symlink_status(item.path)), !item.removed) << item.path;
  }
  // Unchanged content shows that nothing was written or deleted through the link.
  EXPECT_EQ(ReadFile(scratch + "/outside"), "outside");
  for (int fd : held) close(fd);
}

}  // namespace
}  // namespace kivelo
