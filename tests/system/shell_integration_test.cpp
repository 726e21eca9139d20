#include "system/shell_integration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "util/system_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;

TEST(ShellIntegrationTest, RemovesOnlyTheProductsShortcuts) {
  const fs::path desktop(platform::ToUtf16(platform::ToHostPath(DesktopDir()).value()));
  struct Entry {
    const char* name;
    bool directory;
    bool stays;
  } entries[] = {
      {"kivelo 2.lnk", false, false},   {"old kivelo.lnk.bak", false, false},
      {"kivelo.txt", false, true},      {"Kivelo.lnk", false, true},
      {"other.lnk", false, true},       {"kivelo.lnk.d", true, true},
      {"kivelo links.lnk", true, true},
  };
  for (const auto& e : entries) {
    if (e.directory) {
      fs::create_directories(desktop / e.name / "inside kivelo.lnk");
    } else {
      std::ofstream(desktop / e.name) << "x";
    }
  }
  EXPECT_TRUE(RemoveDesktopShortcuts());
  for (const auto& e : entries) {
    EXPECT_EQ(fs::exists(desktop / e.name), e.stays) << e.name;
    if (e.directory) {
      EXPECT_TRUE(fs::exists(desktop / e.name / "inside kivelo.lnk")) << e.name;
    }
  }
  // Names are case-insensitive on the desktop (on Linux as on Windows): the new link takes the
  // place of the capitalised file that stayed.
  EXPECT_TRUE(CreateDesktopShortcut(u"C:\\Kivelo\\Starter.exe", u""));
  std::ifstream link(desktop / "Kivelo.lnk", std::ios::binary);
  EXPECT_EQ(link.get(), 0x4C);
}

TEST(ShellIntegrationTest, ContextMenuEntryIsDeletedWithItsContents) {
  const std::u16string shell = u"Directory\\Background\\shell";
  EXPECT_FALSE(RemoveContextMenuEntry());  // nothing there yet
  ASSERT_EQ(platform::RegSetValue(RegRoot::kClassesRoot, shell + u"\\kivelo\\command", u"",
                                  platform::RegStringValue(u"C:\\Kivelo\\Starter.exe")),
            platform::RegStatus::kOk);
  // A sibling entry under the same parent, there to show that removal stops at the product's own
  // subtree.
  ASSERT_EQ(platform::RegCreateKey(RegRoot::kClassesRoot, shell + u"\\other"),
            platform::RegStatus::kOk);
  EXPECT_TRUE(RemoveContextMenuEntry());
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::kClassesRoot, shell + u"\\kivelo"));
  EXPECT_TRUE(platform::RegKeyExists(RegRoot::kClassesRoot, shell + u"\\other"));
  EXPECT_FALSE(RemoveContextMenuEntry());
}

TEST(ShellIntegrationTest, CompatibilityLayerValue) {
  const std::u16string exe = u"C:\\Kivelo\\KiveloBrowser\\KiveloBrowser.exe";
  EXPECT_TRUE(SetCompatibilityLayer(exe));
  platform::RegValue value;
  // The executable's full path is the value's name, and the layer is its data.
  ASSERT_EQ(
      platform::RegGetValue(
          RegRoot::kCurrentUser,
          u"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers", exe, &value),
      platform::RegStatus::kOk);
  EXPECT_EQ(value, platform::RegStringValue(u"WIN7RTM"));
}

}  // namespace
}  // namespace kivelo::test
