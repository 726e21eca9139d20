/*
 * Checks the two-way translation between Windows paths and host paths through a table of drive
 * letters, and the facts a prefix supplies: special folders, machine id, Windows version and
 * temporary files. C: stands for the prefix's drive_c folder and Z: for the host's root; the tests
 * bind further letters to scratch folders with MapDrive. Expected host paths are built from the
 * prefix folder, so they hold wherever the prefix lies. Bindings must be made before the paths
 * below them are translated.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "platform/known_folders.h"
#include "platform/prefix.h"
#include "platform/system_info.h"
#include "platform/utf.h"
#include "tests/support/test_prefix.h"

namespace kivelo::platform {
namespace {

namespace fs = std::filesystem;

TEST(DrivesTest, WindowsPathsTranslateToTheDriveMap) {
  const std::string c = PrefixDir() + "/drive_c";
  // Made with this exact casing, so that the "c:/PROGRAM FILES/kivelo" case has real names to be
  // matched to. Names not on disk, such as "missing\Deeper", keep the casing they were given.
  fs::create_directories(c + "/Program Files/Kivelo");
  struct Case {
    std::u16string windows;
    // Empty when the path has no host counterpart: a network share, an unmapped letter or an
    // embedded NUL.
    std::optional<std::string> host;
  };
  // In the ".." case the first ".." removes "a" and the other two find nothing left to remove,
  // which leaves "/b". The last case passes its length of 6 explicitly, since construction from
  // the bare literal would stop at the NUL and test plain "C:\a".
  const Case cases[] = {
      {u"C:\\Program Files\\Kivelo", c + "/Program Files/Kivelo"},
      {u"c:/PROGRAM FILES/kivelo/new.txt", c + "/Program Files/Kivelo/new.txt"},  // case found
      {u"C:\\missing\\Deeper", c + "/missing/Deeper"},
      {u"C:\\", c},
      {u"\\\\?\\C:\\a", c + "/a"},
      {u"C:\\a\\..\\..\\..\\b", c + "/b"},  // never above the drive's root
      {u"C:\\a\\.\\b\\", c + "/a/b"},
      {u"Z:\\etc", "/etc"},
      {u"\\\\server\\share\\x", std::nullopt},
      {u"Q:\\not\\mapped", std::nullopt},
      {std::u16string(u"C:\\a\0b", 6), std::nullopt},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(ToHostPath(t.windows), t.host) << ToUtf8(t.windows);
  }
}

// A path that does not name its drive's root would be resolved against the current directory
// (with the default map, possibly the host's root); it has no host path at all.
TEST(DrivesTest, PathsWithoutDriveAndRootHaveNoHostPath) {
  // "C:" and "C:x" name a drive but no root, "\x" a root but no drive, and "1:\x" has a digit for
  // a letter. The "\\?\" prefix does not excuse a path from the rule.
  const std::u16string cases[] = {
      u"",      u"\\", u"\\x", u"/x",  u"x",     u"x\\y",     u".",
      u"..\\x", u"C:", u"C:x", u"c:.", u"1:\\x", u"\\\\?\\x", u"\\\\?\\C:",
  };
  const std::string cwd = test::MakeScratchDir("cwd");
  const fs::path before = fs::current_path();
  // The current directory belongs to the whole process, so it is put back after the loop for the
  // tests that follow.
  fs::current_path(cwd);
  for (const auto& path : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ToHostPath(path), std::nullopt) << ToUtf8(path);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not an absolute Windows path"),
              std::string::npos)
        << ToUtf8(path);
  }
  fs::current_path(before);
}

TEST(DrivesTest, HostPathsMapBackToTheDeepestDrive) {
  const std::string c = PrefixDir() + "/drive_c";
  const std::string games = test::MakeScratchDir("games");
  ASSERT_TRUE(MapDrive(u'D', games, DriveType::kFixed));
  EXPECT_EQ(FromHostPath(c + "/users/x"), u"C:\\users\\x");
  // A drive's root keeps its backslash, while the trailing slash of "/usr/share/" below is
  // dropped.
  EXPECT_EQ(FromHostPath(c), u"C:\\");
  EXPECT_EQ(FromHostPath(games + "/Kivelo/游戏"), u"D:\\Kivelo\\游戏");
  EXPECT_EQ(FromHostPath("/usr/share/"), u"Z:\\usr\\share");
  EXPECT_EQ(ToHostPath(FromHostPath(games + "/a/b")), games + "/a/b");
  // A drive bound inside another wins for the paths below it.
  ASSERT_TRUE(MapDrive(u'E', c + "/nested", DriveType::kRemovable));
  EXPECT_EQ(FromHostPath(c + "/nested/f"), u"E:\\f");
  EXPECT_EQ(GetDriveType(u'E'), DriveType::kRemovable);
  EXPECT_EQ(GetDriveType(u'e'), DriveType::kRemovable);
  EXPECT_EQ(GetDriveType(u'Q'), DriveType::kNoRootDir);
  // Bit 0 is A:, so the bits are C:, D:, E: and Z:. The comparison is exact: any other letter left
  // mapped would fail it.
  EXPECT_EQ(LogicalDriveMask(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 25));
  EXPECT_TRUE(UnmapDrive(u'E'));
  EXPECT_EQ(LogicalDriveMask() & (1u << 4), 0u);
}

TEST(DrivesTest, FreeSpaceComesFromTheFileSystemAndMayBeCapped) {
  auto c = GetDriveSpace(u'C');
  ASSERT_TRUE(c.has_value());
  EXPECT_GT(c->free_bytes, 0);
  EXPECT_GE(c->total_bytes, c->free_bytes);
  // The last argument caps the free bytes reported for the drive; the total is not capped.
  ASSERT_TRUE(MapDrive(u'D', test::MakeScratchDir("small"), DriveType::kFixed, 12345));
  auto d = GetDriveSpace(u'D');
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->free_bytes, 12345);
  // Holds only while the scratch folder and the prefix lie on one file system.
  EXPECT_EQ(d->total_bytes, c->total_bytes);  // same file system underneath
  // Binding a letter to a folder that does not exist succeeds; the failure shows only when its
  // space is asked for.
  ASSERT_TRUE(MapDrive(u'F', "/proc/kivelo-missing", DriveType::kFixed));
  EXPECT_FALSE(GetDriveSpace(u'F').has_value());
  EXPECT_FALSE(GetDriveSpace(u'Q').has_value());
}

TEST(PrefixTest, NewPrefixHasSpecialFoldersAndMachineIdentity) {
  for (auto folder : {SpecialFolder::kAppData, SpecialFolder::kDocuments, SpecialFolder::kDesktop,
                      SpecialFolder::kTemp, SpecialFolder::kSystem}) {
    std::u16string path = SpecialFolderPath(folder);
    EXPECT_TRUE(path.starts_with(u"C:\\")) << ToUtf8(path);
    auto host = ToHostPath(path);
    ASSERT_TRUE(host);
    EXPECT_TRUE(fs::is_directory(*host)) << *host;
  }
  // The temp directory ends in a backslash, so a file name can be appended directly.
  EXPECT_EQ(TempDirectory(), SpecialFolderPath(SpecialFolder::kTemp) + u"\\");
  EXPECT_TRUE(std::regex_match(
      HostMachineId(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
  // 6.2 is what a new prefix reports until SetWindowsVersion changes it, so these checks must come
  // before that call.
  EXPECT_EQ(GetWindowsVersion().major, 6u);
  EXPECT_EQ(GetWindowsVersion().minor, 2u);
  ASSERT_TRUE(SetWindowsVersion({10, 0}));
  EXPECT_EQ(GetWindowsVersion().major, 10u);
  // Tied to the name of the test binary: renaming the build target breaks this line.
  EXPECT_TRUE(ExecutablePath().ends_with(u"\\platform_test")) << ToUtf8(ExecutablePath());
}

TEST(PrefixTest, TempFileNamesFollowTheWindowsRule) {
  std::u16string dir = TempDirectory();
  std::set<std::u16string> seen;
  for (int i = 0; i < 20; ++i) {
    auto name = CreateTempFileIn(dir, u"Main2.0.7");
    ASSERT_TRUE(name);
    ASSERT_TRUE(name->starts_with(dir));
    std::string leaf = ToUtf8(name->substr(dir.size()));
    // Only the first three characters of the given prefix are used: "Main2.0.7" gives "Mai", then
    // one to four upper-case hex digits and ".TMP", as in "Mai1F.TMP".
    EXPECT_TRUE(std::regex_match(leaf, std::regex("Mai[0-9A-F]{1,4}\\.TMP"))) << leaf;
    auto host = ToHostPath(*name);
    ASSERT_TRUE(host);
    // The call creates the file, empty, and does not just propose a name. The files stay in place
    // during the loop, so each later call has to find a free name.
    EXPECT_EQ(fs::file_size(*host), 0u);
    EXPECT_TRUE(seen.insert(*name).second) << "names repeat";
  }
  EXPECT_FALSE(CreateTempFileIn(u"Q:\\nowhere", u"x").has_value());
}

}  // namespace
}  // namespace kivelo::platform
