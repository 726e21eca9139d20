/*
 * Checks how version text becomes a leading number and which folders of an installation count as
 * components. The folder test reuses one result vector across its calls, so it also shows that old
 * contents do not survive.
 */
#include "system/earlier_installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "tests/support/test_machine.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

TEST(EarlierInstallationTest, LeadingVersionNumber) {
  struct Case {
    std::u16string version;
    int32_t number;
  };
  // Only digits at the very start count: a blank, a sign or a letter there gives 0. A number
  // beyond the 32-bit range, such as 99999999999, is capped at INT32_MAX.
  const Case cases[] = {
      {u"2.0.7.3", 2}, {u"", 0},      {u"12", 12},
      {u"v2.0", 0},    {u"1.9.3", 1}, {u"10.0.1", 10},
      {u" 3.1", 3},    {u"-1.0", -1}, {u"99999999999.1", INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingVersionNumber(c.version), c.number);
}

TEST(EarlierInstallationTest, ComponentDirsSkipMainBrowserAndFiles) {
  std::u16string dir = test::NewMachineFolder("Kivelo");
  std::string host = platform::ToHostPath(dir).value();
  for (auto d : {"Main", "Browser", "WallPaper", "Companion", "main"})
    fs::create_directories(host + "/" + d);
  std::ofstream(host + "/Starter.exe") << "x";
  // The stale entry must be gone afterwards, which proves that the list is replaced and not
  // appended to.
  std::vector<std::u16string> names = {u"stale"};
  ListComponentDirs(dir + u"\\", &names);
  // Directory order is unspecified, so the names are sorted; capitals sort before small letters,
  // which puts "main" last.
  std::sort(names.begin(), names.end());
#ifdef _WIN32
  // The file system ignores case: "main" is the "Main" made before it, and skipped with it.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Companion", u"WallPaper"}));
#else
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Companion", u"WallPaper", u"main"}));
#endif
  // A missing folder and, below, an empty path both give an empty list.
  ListComponentDirs(dir + u"\\gone", &names);
  EXPECT_TRUE(names.empty());
  names = {u"stale"};
  ListComponentDirs(u"", &names);
  EXPECT_TRUE(names.empty());
  ProtectedComponentNames(&names);
  // Compared unsorted, so the order of the protected names is checked too.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"WallPaper", u"Companion", u"Dock"}));
}

}  // namespace
}  // namespace kivelo
