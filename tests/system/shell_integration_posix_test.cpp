// The shell integration's files as Linux's file system and lnkinfo see them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "system/shell_integration.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_prefix.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;

std::string DesktopHostDir() { return *platform::ToHostPath(DesktopDir()); }

// lnkinfo's report of a link file, or empty when it is not installed.
std::string LnkInfo(const std::string& path) {
  ShellRun run = Shell("lnkinfo '" + path + "'");
  return run.status == 127 ? std::string() : run.out;  // 127: the shell found no such command
}

// Only Linux's file system holds two names that differ only in case: the product's lower-case
// name goes, a capitalised one is not the product's and stays.
TEST(ShellIntegrationTest, RemovesTheLowerCaseTwinOfAKeptName) {
  const fs::path desktop = DesktopHostDir();
  std::ofstream(desktop / "kivelo.lnk") << "x";
  std::ofstream(desktop / "Kivelo.lnk") << "x";
  EXPECT_TRUE(RemoveDesktopShortcuts());
  EXPECT_FALSE(fs::exists(desktop / "kivelo.lnk"));
  EXPECT_TRUE(fs::exists(desktop / "Kivelo.lnk"));
}

TEST(ShellIntegrationTest, ShortcutReadsBackWithLnkinfo) {
  if (LnkInfo("/dev/null").empty()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
  struct Case {
    std::u16string target;
    std::u16string working_dir;
  } cases[] = {
      {u"C:\\Program Files\\Kivelo\\Starter.exe", u"C:\\Program Files\\Kivelo"},
      {u"D:\\奇乐奇乐\\Starter.exe", u"D:\\奇乐奇乐"},
  };
  platform::MapDrive(u'D', MakeScratchDir("drive-d"), platform::DriveType::kFixed);
  for (const auto& c : cases) {
    const std::string host_target = *platform::ToHostPath(c.target);
    fs::create_directories(fs::path(host_target).parent_path());
    std::ofstream(host_target) << "launcher";
    // An earlier shortcut is replaced.
    std::ofstream(DesktopHostDir() + "/kivelo.lnk") << "stale";

    ASSERT_TRUE(CreateDesktopShortcut(c.target, c.target));
    const std::string info = LnkInfo(DesktopHostDir() + "/kivelo.lnk");
    const std::string target = WideToUtf8(c.target);
    SCOPED_TRACE(info);
    EXPECT_EQ(info.find("Error"), std::string::npos);
    EXPECT_EQ(info.find("Unable"), std::string::npos);
    EXPECT_NE(info.find("Local path\t\t\t: " + target + "\n"), std::string::npos);
    EXPECT_NE(info.find("Working directory\t\t: " + WideToUtf8(c.working_dir) + "\n"),
              std::string::npos);
    EXPECT_NE(info.find("Icon location\t\t\t: " + target + "\n"), std::string::npos);
    EXPECT_NE(info.find("File size\t\t\t: 8 bytes"), std::string::npos);
    EXPECT_NE(info.find("Icon index\t\t\t: 0"), std::string::npos);
  }
}

// The desktop belongs to the user; a link planted at the shortcut's name must be replaced by
// the shortcut, not let the installer (root) overwrite the file it points to.
TEST(ShellIntegrationTest, ShortcutReplacesALinkPlantedAtItsName) {
  const std::string outside = MakeScratchDir("outside") + "/passwd";
  std::ofstream(outside) << "root:x:0:0\n";
  const std::string shortcut = DesktopHostDir() + "/kivelo.lnk";
  fs::remove(shortcut);
  fs::create_symlink(outside, shortcut);
  ASSERT_TRUE(CreateDesktopShortcut(u"C:\\Kivelo\\Starter.exe", u"C:\\Kivelo\\Starter.exe"));
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root:x:0:0\n");
  EXPECT_FALSE(fs::is_symlink(shortcut));
  EXPECT_EQ(fs::file_size(shortcut), ShellLinkBytes(u"C:\\Kivelo\\Starter.exe", u"C:\\Kivelo", u"",
                                                    u"C:\\Kivelo\\Starter.exe")
                                         .size());
}

TEST(ShellIntegrationTest, ShortcutWithoutIconAndWithoutFolder) {
  // Without a separator the whole target is the working directory.
  const std::string bytes = ShellLinkBytes(u"Starter.exe", u"Starter.exe", u"", u"");
  const uint32_t flags = uint8_t(bytes[20]) | uint8_t(bytes[21]) << 8;
  EXPECT_EQ(flags & 0x40u, 0u);  // no icon location
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
  if (LnkInfo("/dev/null").empty()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
  const std::string link = MakeScratchDir("links") + "/plain.lnk";
  std::ofstream(link, std::ios::binary) << bytes;
  const std::string info = LnkInfo(link);
  EXPECT_NE(info.find("Working directory\t\t: Starter.exe\n"), std::string::npos) << info;
  EXPECT_EQ(info.find("Icon location"), std::string::npos) << info;
}

}  // namespace
}  // namespace kivelo::test
