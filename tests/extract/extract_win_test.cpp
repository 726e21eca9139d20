// The extraction's rules where Windows' file system shows them: attributes, open files, links.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "extract/extract_package.h"
#include "platform/in_use_retry.h"
#include "platform/process.h"
#include "platform/utf.h"
#include "platform/win/windows_api.h"
#include "tests/extract/extract_fixture.h"
#include "tests/support/test_prefix.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;
using platform::win::ScopedHandle;

DWORD Attributes(const fs::path& path) { return GetFileAttributesW(path.wstring().c_str()); }

TEST(ExtractWindowsTest, StoredReadOnlyMapsToTheAttributeAndIsReplacedOnTheNextRun) {
  std::string dest = test::MakeScratchDir("modes") + "/dest";
  Kivelo7z sink;
  ASSERT_TRUE(ExtractPackage(sink, Win(FixturePath("modes.7z")), Win(dest), 0, false));
  EXPECT_NE(Attributes(dest + "/ro.txt") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Attributes(dest + "/plain.txt") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Attributes(dest + "/run.sh") & FILE_ATTRIBUTE_READONLY, 0u);
  // Windows refuses to replace a read-only file where Linux renames over it: a second run
  // must still succeed.
  { std::ofstream(dest + "/plain.txt", std::ios::trunc) << "changed"; }
  ASSERT_TRUE(ExtractPackage(sink, Win(FixturePath("modes.7z")), Win(dest), 0, false));
  EXPECT_EQ(ReadFile(dest + "/ro.txt"), "r\n");
  EXPECT_EQ(ReadFile(dest + "/plain.txt"), "p\n");
}

// An item whose data turns out damaged replaces nothing: the file there stays as it was, its
// read-only attribute included (cleared only for the rename that replaces a file).
TEST(ExtractWindowsTest, ADamagedItemLeavesTheReadOnlyFileItFoundAsItWas) {
  const fs::path dest = fs::path(test::MakeScratchDir("kept")) / "dest";
  fs::create_directories(dest);
  const fs::path kept = dest / "text.txt";
  { std::ofstream(kept) << "old"; }
  ASSERT_TRUE(SetFileAttributesW(kept.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  Kivelo7z sink;
  EXPECT_FALSE(ExtractPackage(sink, Win(FixturePath("damaged.7z")), Win(dest.string()), 0, false));
  EXPECT_EQ(ReadFile(kept), "old");
  EXPECT_NE(Attributes(kept) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(ExtractWindowsTest, TemporaryFilesOfAGoneWriterAreRemovedOpenOnesKept) {
  std::string scratch = test::MakeScratchDir("leftovers");
  const fs::path dest = fs::path(scratch) / "dest";
  const fs::path deep = dest / "nested/a/b";
  fs::create_directories(deep);
  // What a killed extraction leaves, and what is not its to remove: a file a live writer
  // still holds open (a writer shares no delete), and a folder of the same name pattern.
  const struct {
    fs::path path;
    const char* kind;  // "file", "open", "dir"
    bool removed;
  } items[] = {
      {dest / ".kivelo-part-dead01", "file", true},
      {deep / ".kivelo-part-dead02", "file", true},
      {deep / ".kivelo-part-live01", "open", false},
      {dest / ".kivelo-part-adir", "dir", false},
  };
  std::vector<std::unique_ptr<ScopedHandle>> held;
  for (const auto& item : items) {
    if (std::string(item.kind) == "dir") {
      fs::create_directory(item.path);
      continue;
    }
    std::ofstream(item.path) << (item.removed ? "" : "half");
    if (std::string(item.kind) == "open") {
      held.push_back(std::make_unique<ScopedHandle>(
          CreateFileW(item.path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
      ASSERT_TRUE(held.back()->valid());
    }
  }
  // The leftovers are older than the extraction that sweeps them.
  Sleep(50);
  Kivelo7z silent;
  ASSERT_TRUE(ExtractPackage(silent, Win(FixturePath("lzma2.7z")), Win(dest.string()), 0, false));
  for (const auto& item : items) EXPECT_EQ(fs::exists(item.path), !item.removed) << item.path;
  EXPECT_EQ(Snapshot(dest / "data", false), Snapshot(FixturePath("tree/data"), false));
}

// Even a link that stays inside: see DestinationTree::WriteLink on Windows.
// A file another process holds open without delete sharing (a scanner, the indexer) cannot be
// replaced while it is held: the replacement waits for it, within a bound. One released in
// time is replaced; one held past the bound fails the package and stays as it was.
TEST(ExtractWindowsTest, AFileInUseIsWaitedForWithinABound) {
  const struct {
    const char* name;
    unsigned held_ms;
    unsigned total_ms;
    bool installs;
  } cases[] = {
      {"released after 2 s", 2000, 10000, true},
      {"never released", 60000, 1500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SetInUseRetrySettings({c.total_ms, 20, 500});
    const std::string dest = test::MakeScratchDir("in-use") + "/dest";
    Kivelo7z sink;
    ASSERT_TRUE(ExtractPackage(sink, Win(FixturePath("lzma2.7z")), Win(dest), 0, false));
    const fs::path target = fs::path(dest) / "text.txt";
    const std::string fresh = ReadFile(target);
    { std::ofstream(target, std::ios::trunc) << "the user's old copy"; }
    // Read-only, as a user's copy may be: a replacement that fails leaves it so.
    const std::wstring target_w = target.wstring();
    ASSERT_TRUE(SetFileAttributesW(target_w.c_str(), FILE_ATTRIBUTE_READONLY));
    // A copy on the machine's own drive: the build's folder is on the host's.
    const fs::path holder_program = fs::path(test::MakeScratchDir("holder")) / "holder.exe";
    ASSERT_TRUE(fs::copy_file(KIVELO_FILE_HOLDER, holder_program));
    auto holder = platform::StartProcess(platform::ToUtf16(holder_program.string()),
                                         u"holder \"" + platform::FromHostPath(target.string()) +
                                             u"\" " + platform::ToUtf16(std::to_string(c.held_ms)));
    ASSERT_NE(holder, nullptr);
    const fs::path marker = target.string() + ".held";
    for (int i = 0; i < 300 && !fs::exists(marker); ++i) Sleep(10);
    ASSERT_TRUE(fs::exists(marker));
    fs::remove(marker);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExtractPackage(sink, Win(FixturePath("lzma2.7z")), Win(dest), 0, false), c.installs);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string now = ReadFile(target);
    EXPECT_TRUE(now == (c.installs ? fresh : "the user's old copy")) << now.substr(0, 40);
    if (!c.installs) {
      EXPECT_TRUE(GetFileAttributesW(target_w.c_str()) & FILE_ATTRIBUTE_READONLY);
    }
    if (c.installs) {
      EXPECT_GE(took, std::chrono::milliseconds(1500));  // it did wait for the holder
    } else {
      EXPECT_GE(took, std::chrono::milliseconds(c.total_ms));
      EXPECT_LT(took, std::chrono::milliseconds(c.total_ms + 5000));
    }
    holder->Terminate();
    holder->Wait(5000);
    // Nothing but the package's own items is left: no partial or set-aside file.
    for (const auto& e : fs::recursive_directory_iterator(dest)) {
      EXPECT_EQ(e.path().filename().string().find(".kivelo-"), std::string::npos) << e.path();
    }
  }
  platform::SetInUseRetrySettings({});
}

TEST(ExtractWindowsTest, LinkItemsAreRefused) {
  std::string dest = test::MakeScratchDir("link") + "/dest";
  Kivelo7z sink;
  EXPECT_FALSE(ExtractPackage(sink, Win(FixturePath("link-inside.7z")), Win(dest), 0, false));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/link")));
}

}  // namespace
}  // namespace kivelo
