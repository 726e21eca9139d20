#include "system/earlier_installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/drives.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

TEST(EarlierInstallationTest, LeadingVersionNumber) {
  struct Case {
    std::u16string version;
    int32_t number;
  };
  const Case cases[] = {
      {u"2.0.7.3", 2}, {u"", 0},      {u"12", 12},
      {u"v2.0", 0},    {u"1.9.3", 1}, {u"10.0.1", 10},
      {u" 3.1", 3},    {u"-1.0", -1}, {u"99999999999.1", INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingVersionNumber(c.version), c.number);
}

TEST(EarlierInstallationTest, ComponentDirsSkipMainBrowserAndFiles) {
  std::string host = platform::ToHostPath(u"C:\\Kivelo").value();
  for (auto d : {"Main", "Browser", "WallPaper", "Companion", "main"})
    fs::create_directories(host + "/" + d);
  std::ofstream(host + "/Starter.exe") << "x";
  std::vector<std::u16string> names = {u"stale"};
  ListComponentDirs(u"C:\\Kivelo\\", &names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Companion", u"WallPaper", u"main"}));
  ListComponentDirs(u"C:\\gone", &names);
  EXPECT_TRUE(names.empty());
  names = {u"stale"};
  ListComponentDirs(u"", &names);
  EXPECT_TRUE(names.empty());
  ProtectedComponentNames(&names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"WallPaper", u"Companion", u"Dock"}));
}

}  // namespace
}  // namespace kivelo
