// What the folder picker hands back for a chosen host folder: the drive path that names it,
// or nothing when no drive path names exactly that folder. (The picker itself needs a
// display and a person.)
#include "toolkit/host/folder_picker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/drives.h"
#include "tests/support/test_prefix.h"

namespace kivelo::toolkit {
namespace {

namespace fs = std::filesystem;

TEST(FolderPickerTest, HostFoldersBecomeDrivePaths) {
  const std::string c = *platform::ToHostPath(u"C:\\");
  const std::string d = test::MakeScratchDir("d");
  const std::string outside = test::MakeScratchDir("outside");
  ASSERT_TRUE(platform::MapDrive(u'D', d, platform::DriveType::kFixed));
  // A drive bound inside another one: the deeper binding names it.
  fs::create_directories(c + "/mnt/e");
  ASSERT_TRUE(platform::MapDrive(u'E', c + "/mnt/e", platform::DriveType::kRemovable));
  for (const char* dir : {"/Games/奇乐", "/a\\b", "/Kivelo"}) fs::create_directories(d + dir);

  struct Case {
    std::string host;
    std::u16string drive_path;
  } cases[] = {
      {c, u"C:\\"},
      {c + "/users", u"C:\\users"},
      {d + "/Games/奇乐", u"D:\\Games\\奇乐"},
      {d + "/Games/奇乐/", u"D:\\Games\\奇乐"},
      {d + "/Games/../Kivelo", u"D:\\Kivelo"},
      {c + "/mnt/e", u"E:\\"},
      // Outside every drive letter of the installer but under Z:, bound to "/".
      {outside, platform::FromHostPath(outside)},
      // A backslash in a host name would split into two components on the way back.
      {d + "/a\\b", u""},
      {"", u""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.host);
    EXPECT_EQ(DrivePathForHostFolder(k.host), k.drive_path);
  }
  ASSERT_EQ(platform::FromHostPath(outside).substr(0, 3), u"Z:\\");

  // Without Z: a folder outside the drives has no name the installer can use.
  ASSERT_TRUE(platform::UnmapDrive(u'Z'));
  EXPECT_EQ(DrivePathForHostFolder(outside), u"");
  EXPECT_EQ(DrivePathForHostFolder(d + "/Kivelo"), u"D:\\Kivelo");
}

}  // namespace
}  // namespace kivelo::toolkit
