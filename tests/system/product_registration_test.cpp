#include "system/product_registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "deployment.h"
#include "platform/command_line.h"
#include "system/earlier_installation.h"
#include "util/reg_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

using platform::RegNamedValue;
using platform::RegView;

// Asks for values only, hence the null in place of the subkey list. The default view is the one in
// which the product's key constants are meant to be looked up.
std::vector<RegNamedValue> Values(RegRoot root, std::u16string_view key,
                                  RegView view = RegView::kDefault) {
  std::vector<RegNamedValue> values;
  platform::RegEnumKey(root, key, nullptr, &values, view);
  return values;
}

// The names in the order they were written. Windows' registry keeps no order of values
// (RegEnumValue may list them in any order; Wine lists them sorted): there only the names count.
std::vector<std::u16string> Names(const std::vector<RegNamedValue>& values) {
  std::vector<std::u16string> names;
  for (const auto& v : values) names.push_back(v.name);
#ifdef _WIN32
  std::sort(names.begin(), names.end());
#endif
  return names;
}

// Counterpart of Names() for the expected side: both must sort under the same condition, or the
// lists would differ on Windows although the names agree.
std::vector<std::u16string> WrittenOrder(std::vector<std::u16string> names) {
#ifdef _WIN32
  std::sort(names.begin(), names.end());
#endif
  return names;
}

TEST(ProductRegistrationTest, NothingInstalledReadsEmpty) {
  InstalledProductInfo info = ReadInstalledProduct();
  EXPECT_EQ(info, InstalledProductInfo());
  // An absent version is an empty string and counts as 0, so callers can compare it as a number
  // without a separate check.
  EXPECT_EQ(LeadingVersionNumber(info.productVersion), 0);
}

TEST(ProductRegistrationTest, UninstallEntryLandsInThe32BitViewInOrder) {
  ASSERT_TRUE(WriteUninstallEntry(u"D:\\Kivelo", u"", u"2.0.7.3"));
  EXPECT_TRUE(platform::RegKeyExists(
      RegRoot::kLocalMachine,
      u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\kivelo",
      RegView::k64));
  auto values = Values(RegRoot::kLocalMachine, kUninstallKey);
  EXPECT_EQ(Names(values), WrittenOrder({u"Publisher", u"DisplayName", u"DisplayIcon",
                                         u"DisplayVersion", u"InstallDate", u"InstallLocation",
                                         u"ResLocation", u"UninstallString", u"UrlInfoAbout"}));
  auto key = OpenRegKey(RegRoot::kLocalMachine, kUninstallKey, false).value();
  EXPECT_EQ(ReadRegString(key, u"Publisher"), u"奇乐奇乐团队");
  EXPECT_EQ(ReadRegString(key, u"DisplayName"), u"奇乐奇乐");
  EXPECT_EQ(ReadRegString(key, u"DisplayIcon"), u"D:\\Kivelo\\Starter.exe");
  EXPECT_EQ(ReadRegString(key, u"UninstallString"), u"\"D:\\Kivelo\\uninstall.exe\"");
  EXPECT_EQ(ReadRegString(key, u"UrlInfoAbout"), deployment::kProductHost);
  EXPECT_TRUE(std::regex_match(WideToUtf8(ReadRegString(key, u"InstallDate")),
                               std::regex("20[0-9]{2}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])")));
  // Written even when empty, and stored without a terminator.
  platform::RegValue res;
  ASSERT_EQ(platform::RegGetValue(RegRoot::kLocalMachine, kUninstallKey, u"ResLocation", &res),
            platform::RegStatus::kOk);
  EXPECT_EQ(res, platform::RegStringValue(u""));

  InstalledProductInfo info = ReadInstalledProduct();
  EXPECT_EQ(info.publisher, u"奇乐奇乐团队");
  EXPECT_EQ(info.uninstallString, u"D:\\Kivelo\\uninstall.exe");

  EXPECT_TRUE(RemoveUninstallEntry());
  EXPECT_FALSE(RemoveUninstallEntry());
  EXPECT_EQ(ReadInstalledProduct().publisher, u"");
}

// The finishing steps replace an earlier entry without removing it first, so the entry is
// never missing on the way; what the earlier one held beyond the new entry goes.
TEST(ProductRegistrationTest, UninstallEntryReplacesAnEarlierOneInPlace) {
  // Lower case on purpose: registry names ignore case, so this old value must end up as the one
  // DisplayName and not as a second value beside it.
  ASSERT_EQ(platform::RegSetValue(RegRoot::kLocalMachine, kUninstallKey, u"displayname",
                                  platform::RegStringValue(u"old")),
            platform::RegStatus::kOk);
  ASSERT_EQ(platform::RegSetValue(RegRoot::kLocalMachine, kUninstallKey, u"EstimatedSize",
                                  platform::RegDwordValue(7)),
            platform::RegStatus::kOk);
  ASSERT_EQ(platform::RegCreateKey(RegRoot::kLocalMachine, std::u16string(kUninstallKey) + u"\\x"),
            platform::RegStatus::kOk);
  ASSERT_TRUE(WriteUninstallEntry(u"D:\\Kivelo", u"", u"2.1"));
  std::vector<std::u16string> subkeys;
  std::vector<RegNamedValue> values;
  platform::RegEnumKey(RegRoot::kLocalMachine, kUninstallKey, &subkeys, &values);
  EXPECT_TRUE(subkeys.empty());
  // Nine are the values of a fresh entry. A surviving EstimatedSize, or a separate displayname,
  // would make it ten.
  ASSERT_EQ(values.size(), 9u);
  EXPECT_EQ(ReadInstalledProduct().displayName, u"奇乐奇乐");
  EXPECT_EQ(ReadInstalledProduct().uninstallString, u"D:\\Kivelo\\uninstall.exe");
}

// The uninstall command is started by its text: the path is quoted so that a blank in it does
// not end the program's name. An entry an earlier version wrote unquoted still reads as its path.
TEST(ProductRegistrationTest, UninstallCommandIsQuotedAndEitherFormReadsBack) {
  ASSERT_TRUE(WriteUninstallEntry(u"D:\\My Apps\\Kivelo", u"", u"2.1"));
  const std::u16string command =
      ReadRegStringAt(RegRoot::kLocalMachine, kUninstallKey, u"UninstallString");
  EXPECT_EQ(command, u"\"D:\\My Apps\\Kivelo\\uninstall.exe\"");
  EXPECT_EQ(platform::ParseCommandLine(command),
            std::vector<std::u16string>{u"D:\\My Apps\\Kivelo\\uninstall.exe"});
  EXPECT_EQ(ReadInstalledProduct().uninstallString, u"D:\\My Apps\\Kivelo\\uninstall.exe");

  const struct {
    std::u16string stored, read;
  } earlier[] = {
      {u"D:\\My Apps\\Kivelo\\uninstall.exe", u"D:\\My Apps\\Kivelo\\uninstall.exe"},
      {u"\"D:\\My Apps\\Kivelo\\uninstall.exe\" /S", u"D:\\My Apps\\Kivelo\\uninstall.exe"},
      {u"", u""},
  };
  for (const auto& c : earlier) {
    ASSERT_EQ(platform::RegSetValue(RegRoot::kLocalMachine, kUninstallKey, u"UninstallString",
                                    platform::RegStringValue(c.stored)),
              platform::RegStatus::kOk);
    EXPECT_EQ(ReadInstalledProduct().uninstallString, c.read) << WideToUtf8(c.stored);
  }
}

TEST(ProductRegistrationTest, AppKeyAndItsDirectories) {
  // The empty third argument, the game directory, leaves no value behind: only five names are
  // listed below. The uninstall entry differs here, since it stores an empty ResLocation.
  ASSERT_TRUE(WriteAppKey(u"D:\\Kivelo", u"D:\\KiveloResource", u"", u"2.0.7", u"C:\\data"));
  EXPECT_EQ(Names(Values(RegRoot::kCurrentUser, kAppKey)),
            WrittenOrder({u"installBiZhiDir", u"installDir", u"UpdateVersion", u"ProductVersion",
                          u"KiveloAppData"}));
  // Deselecting the wallpapers on a later run leaves the earlier resource directory alone.
  ASSERT_TRUE(WriteAppKey(u"E:/Kivelo/", u"", u"E:\\Games\\", u"10.1", u"C:\\data"));
  ASSERT_TRUE(WritePackageName(u"setup_10.1"));
  InstalledProductInfo info = ReadInstalledProduct();
  EXPECT_EQ(info.installDir, u"E:\\Kivelo");  // normalised on reading
  EXPECT_EQ(info.resourceDir, u"D:\\KiveloResource");
  EXPECT_EQ(info.gameDir, u"E:\\Games");
  EXPECT_EQ(info.productVersion, u"10.1");
  EXPECT_EQ(info.packageName, u"setup_10.1");
  EXPECT_EQ(ReadPackageName(), u"setup_10.1");
  // The number runs up to the first dot, so 10.1 gives 10; taking just the first digit would give
  // 1.
  EXPECT_EQ(LeadingVersionNumber(info.productVersion), 10);
}

TEST(ProductRegistrationTest, RunEntryIsOneValueThatComesAndGoes) {
  EXPECT_FALSE(RemoveRunEntry());  // the key does not exist yet
  ASSERT_TRUE(WriteRunEntry(u"D:\\My Apps\\Kivelo\\Starter.exe"));
  ASSERT_TRUE(WriteRunEntry(u"D:\\My Apps\\Kivelo\\Starter.exe"));
  auto values = Values(RegRoot::kCurrentUser, kRunKey);
  ASSERT_EQ(values.size(), 1u);
  // Quoted: unquoted, the system would start "D:\My.exe" with the rest as arguments.
  EXPECT_EQ(values[0].value, platform::RegStringValue(u"\"D:\\My Apps\\Kivelo\\Starter.exe\""));
  EXPECT_EQ(platform::ParseCommandLine(ReadRegStringAt(RegRoot::kCurrentUser, kRunKey, u"kivelo")),
            std::vector<std::u16string>{u"D:\\My Apps\\Kivelo\\Starter.exe"});
  EXPECT_TRUE(RemoveRunEntry());
  EXPECT_FALSE(RemoveRunEntry());
  EXPECT_TRUE(platform::RegKeyExists(RegRoot::kCurrentUser, kRunKey));  // the key stays
}

}  // namespace
}  // namespace kivelo
