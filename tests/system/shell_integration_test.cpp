/*
 * Checks two registry effects of the shell integration: removing the product's entry from the
 * folder background menu, and setting a compatibility layer for an executable. Expected state is
 * planted and read back with direct registry calls, so no writer is trusted to confirm itself.
 */
#include "system/shell_integration.h"

#include <gtest/gtest.h>

#include "platform/registry.h"

namespace kivelo::test {
namespace {

using platform::RegRoot;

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
