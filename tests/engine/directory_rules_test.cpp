// The directory rules shared by the directory pages and the unattended mode: the browse rule,
// the sizes each directory must offer, and the start values with and without an earlier
// installation.
#include "engine/directory_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "platform/drives.h"
#include "platform/message_window.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "system/product_registration.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(DirectoryRulesTest, BrowseRule) {
  struct Case {
    DirectoryKind kind;
    std::u16string picked;
    std::u16string result;
  } cases[] = {
      {DirectoryKind::kGame, u"D:\\Games", u"D:\\Games\\KiveloGame"},
      {DirectoryKind::kGame, u"D:\\", u"D:\\KiveloGame"},
      {DirectoryKind::kGame, u"D:\\KiveloGame", u"D:\\KiveloGame"},
      // Letter case counts: a near miss gets the folder name.
      {DirectoryKind::kGame, u"D:\\kivelogame", u"D:\\kivelogame\\KiveloGame"},
      {DirectoryKind::kResource, u"E:\\壁纸\\KiveloResource", u"E:\\壁纸\\KiveloResource"},
      {DirectoryKind::kResource, u"E:\\KIVELORESOURCE", u"E:\\KIVELORESOURCE\\KiveloResource"},
      // Only the whole last component counts.
      {DirectoryKind::kResource, u"E:\\MyKiveloResource", u"E:\\MyKiveloResource\\KiveloResource"},
      {DirectoryKind::kResource, u"E:\\KiveloResource\\x",
       u"E:\\KiveloResource\\x\\KiveloResource"},
      // Another row's folder name is not this row's.
      {DirectoryKind::kInstall, u"C:\\KiveloGame", u"C:\\KiveloGame\\Kivelo"},
      {DirectoryKind::kInstall, u"C:\\Program Files\\Kivelo", u"C:\\Program Files\\Kivelo"},
      {DirectoryKind::kInstall, u"C:", u"C:\\Kivelo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(platform::ToUtf8(c.picked)));
    EXPECT_EQ(ApplyBrowseRule(c.kind, c.picked), c.result);
  }
}

// A directory of `length` characters on C:, in folders of at most 40.
std::u16string DirectoryOfLength(size_t length) {
  std::u16string dir = u"C:\\long";
  while (dir.size() < length) dir += (dir.size() % 40 == 0 && dir.back() != u'\\') ? u'\\' : u'k';
  if (dir.back() == u'\\') dir.back() = u'k';
  return dir;
}

// The path limit: a directory whose installed files would pass it is refused before anything
// is made; one that leaves room is checked (and created) as before.
TEST(DirectoryRulesTest, TheCheckRefusesDirectoriesTooLongForTheirFiles) {
  const struct {
    size_t length;
    bool accepted;
  } cases[] = {
      {kMaxDirectoryLength, true}, {kMaxDirectoryLength + 1, false}, {259, false}, {306, false}};
  for (const auto& c : cases) {
    const std::u16string dir = DirectoryOfLength(c.length);
    SCOPED_TRACE(c.length);
    ASSERT_EQ(dir.size(), c.length);
    EXPECT_EQ(CheckDirectory(dir, 0), c.accepted ? u"" : kPathTooLongMessage);
    EXPECT_EQ(FileExists(dir), c.accepted);
  }
  EXPECT_EQ(CheckDirectory(u"", 0), u"路径不能为空！");  // the other checks still run
}

TEST(DirectoryRulesTest, Sizes) {
  struct GameCase {
    int64_t unzip;
    int64_t bytes;
  } game[] = {
      {0, 5 * kGiB},  // no game centre
      {kGiB - 1, 5 * kGiB}, {kGiB, 6 * kGiB}, {5 * kGiB / 2, 7 * kGiB},
      {kMax, kMax},  // an absurd announcement asks for everything instead of wrapping
  };
  for (const GameCase& c : game) {
    SCOPED_TRACE(c.unzip);
    EXPECT_EQ(GameDirBytes(c.unzip), c.bytes);
  }

  ModuleInfo archive, setup, unticked;
  archive.selected = true, archive.isArchive = true, archive.unzipSize = 700,
  archive.packageSize = 300;
  setup.selected = true, setup.packageSize = 50, setup.unzipSize = 9000;
  unticked.isArchive = true, unticked.unzipSize = 1'000'000;
  EXPECT_EQ(InstallDirBytes(ModuleList({archive, setup, unticked})), 750);
  EXPECT_EQ(InstallDirBytes(ModuleList()), 0);
  ModuleInfo huge = archive;
  huge.unzipSize = kMax - 100;
  EXPECT_EQ(InstallDirBytes(ModuleList({archive, huge, archive})), kMax);
}

class StartDirectoryTest : public ::testing::Test {
 protected:
  // The service reads the earlier installation when it is initialised.
  void Initialize() {
    InitParams params;
    params.main_window = window_.handle();
    params.data_dir = u"C:\\users\\Public\\KiveloData";
    ASSERT_TRUE(service_.Initialize(params));
  }
  void Earlier(std::u16string_view version, std::u16string_view install,
               std::u16string_view resource, std::u16string_view game) {
    platform::RegDeleteTree(platform::RegRoot::kCurrentUser, kAppKey);
    if (!version.empty() || !install.empty()) {
      ASSERT_TRUE(WriteAppKey(install, resource, game, version, u""));
    }
    Initialize();
  }
  std::u16string Start(DirectoryKind kind) { return StartDirectory(service_, kind); }
  bool Exists(const std::u16string& dir) {
    auto host = platform::ToHostPath(dir);
    return host && std::filesystem::is_directory(*host);
  }

  InstallService service_;
  platform::MessageWindow window_{[](platform::Message&) {}};
};

TEST_F(StartDirectoryTest, SuggestionsUnlessAnEarlierInstallationRecordedOne) {
  const std::u16string app_data = AddBackslash(AppDataDir());
  // Only C: and the D: below are fixed drives here: a machine's other fixed drives (on the real
  // machine under Wine, Z: is the host's root) are bound for this process as removable ones.
  for (char16_t letter = u'E'; letter <= u'Z'; ++letter) {
    std::u16string root = std::u16string(1, letter) + u":\\";
    if (platform::GetDriveType(letter) == platform::DriveType::kFixed) {
      ASSERT_TRUE(
          platform::MapDrive(letter, *platform::ToHostPath(root), platform::DriveType::kRemovable));
    }
  }
  // C: alone is the system drive: the suggestions lie in the roaming folder, created.
  Earlier(u"", u"", u"", u"");
  EXPECT_FALSE(HasEarlierInstallation(service_));
  for (auto [kind, name] : {std::pair{DirectoryKind::kInstall, u"Kivelo"},
                            {DirectoryKind::kResource, u"KiveloResource"},
                            {DirectoryKind::kGame, u"KiveloGame"}}) {
    EXPECT_EQ(Start(kind), app_data + name);
    EXPECT_TRUE(Exists(app_data + name));
  }

  // A roomier fixed drive takes the resource and game suggestions, not the install one.
  ASSERT_TRUE(platform::MapDrive(u'D', test::MakeScratchDir("d"), platform::DriveType::kFixed));
  ASSERT_TRUE(platform::MapDrive(u'C', *platform::ToHostPath(u"C:\\"), platform::DriveType::kFixed,
                                 1 * kGiB));
  EXPECT_EQ(Start(DirectoryKind::kResource), u"D:\\KiveloResource");
  EXPECT_EQ(Start(DirectoryKind::kGame), u"D:\\KiveloGame");
  EXPECT_TRUE(Exists(u"D:\\KiveloGame"));
  EXPECT_EQ(Start(DirectoryKind::kInstall), app_data + u"Kivelo");

  // An earlier installation's directories win where it recorded one.
  Earlier(u"2.0.7", u"E:\\Kivelo", u"E:\\Res", u"");
  EXPECT_TRUE(HasEarlierInstallation(service_));
  EXPECT_FALSE(GameDirRecorded(service_));
  EXPECT_EQ(Start(DirectoryKind::kInstall), u"E:\\Kivelo");
  EXPECT_EQ(Start(DirectoryKind::kResource), u"E:\\Res");
  EXPECT_EQ(Start(DirectoryKind::kGame), u"D:\\KiveloGame");

  Earlier(u"3.1", u"E:\\Kivelo", u"", u"E:\\Games\\");
  EXPECT_TRUE(GameDirRecorded(service_));
  EXPECT_EQ(Start(DirectoryKind::kGame), u"E:\\Games");  // as the registry reading normalises it
  EXPECT_EQ(Start(DirectoryKind::kResource), u"D:\\KiveloResource");

  // Directories without a version (leading number 0) are no earlier installation.
  Earlier(u"beta", u"E:\\Kivelo", u"E:\\Res", u"E:\\Games");
  EXPECT_FALSE(HasEarlierInstallation(service_));
  EXPECT_FALSE(GameDirRecorded(service_));
  EXPECT_EQ(Start(DirectoryKind::kInstall), app_data + u"Kivelo");
  EXPECT_EQ(Start(DirectoryKind::kGame), u"D:\\KiveloGame");

  // No fixed drive at all: no suggestion for resources and games.
  Earlier(u"", u"", u"", u"");
  ASSERT_TRUE(platform::UnmapDrive(u'D'));
  ASSERT_TRUE(
      platform::MapDrive(u'C', *platform::ToHostPath(u"C:\\"), platform::DriveType::kRemovable));
  EXPECT_EQ(Start(DirectoryKind::kResource), u"");
  EXPECT_EQ(Start(DirectoryKind::kGame), u"");
}

}  // namespace
}  // namespace kivelo
