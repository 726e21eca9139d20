// The directory rows of the main window on its real layout, over the demo repository's
// catalogue: start values, the checks and where their faults show, which rows are shown and
// where, and what a browse does to a row.
#include "ui/directory_pages.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "engine/directory_rules.h"
#include "platform/drives.h"
#include "platform/utf.h"
#include "system/product_registration.h"
#include "tests/support/test_prefix.h"
#include "tests/ui/pages_fixture.h"
#include "toolkit/tab_ctrl.h"
#include "util/path_check.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

using toolkit::Element;

constexpr int64_t kGiB = int64_t(1) << 30;

class DirectoryPagesTest : public test::PagesTest {
 protected:
  void MakePages() {
    pages_ =
        std::make_unique<DirectoryPages>(*window_, service(), [this](std::u16string_view title) {
          titles_.emplace_back(title);
          std::u16string answer = answers_.empty() ? u"" : answers_.front();
          if (!answers_.empty()) answers_.pop_front();
          return answer;
        });
  }
  Element* E(const char* name) {
    Element* element = window_->FindByName(name);
    EXPECT_NE(element, nullptr) << name;
    return element;
  }
  bool Shown(const char* name) { return E(name)->visible(); }
  bool Enabled(const char* name) { return E(name)->enabled(); }
  std::u16string TextOf(const char* name) { return E(name)->text(); }
  int ConfigPage() { return window_->FindByName<toolkit::TabCtrl>("tab_config")->cur_sel(); }
  static void MapC(platform::DriveType type, std::optional<int64_t> free = std::nullopt) {
    ASSERT_TRUE(platform::MapDrive(u'C', *platform::ToHostPath(u"C:\\"), type, free));
  }
  static bool Exists(const std::u16string& dir) {
    auto host = platform::ToHostPath(dir);
    return host && std::filesystem::is_directory(*host);
  }
  // Every element of a resource row: title, edit, button, hint, icon.
  static std::vector<const char*> RowElements(DirectoryRow row) {
    if (row == DirectoryRow::kResource) {
      return {"title_bizhi_dir", "edit_bizhidir", "select_bizhidir_button", "surggest_bizhi_dir",
              "icon_choose_res_directory_warning"};
    }
    return {"title_game_dir", "edit_gamedir", "select_gamedir_button", "surggest_game_dir",
            "icon_choose_game_directory_warning"};
  }

  std::unique_ptr<DirectoryPages> pages_;
  std::deque<std::u16string> answers_;
  std::vector<std::u16string> titles_;
};

TEST_F(DirectoryPagesTest, StartValuesOnAFreshMachine) {
  ASSERT_NO_FATAL_FAILURE(LoadCatalogue());
  MakePages();
  pages_->SetStartValues();
  // C: alone is the system drive: everything in the roaming folder, created.
  const std::u16string app_data = AddBackslash(AppDataDir());
  EXPECT_EQ(pages_->Text(DirectoryRow::kInstall), app_data + u"Kivelo");
  EXPECT_EQ(window_->FindById(1000)->text(), app_data + u"Kivelo");
  // The full path is the field's tooltip too: the field may show it cut.
  EXPECT_EQ(window_->FindById(1000)->tooltip(), app_data + u"Kivelo");
  EXPECT_EQ(pages_->Text(DirectoryRow::kResource), app_data + u"KiveloResource");
  EXPECT_EQ(TextOf("edit_gamedir"), app_data + u"KiveloGame");
  EXPECT_TRUE(Exists(app_data + u"KiveloGame"));

  // All fine: no warning, the panel stays folded, both buttons enabled.
  EXPECT_FALSE(Shown("icon_choose_install_directory_warning"));
  EXPECT_FALSE(Shown("text_choose_install_directory_warning"));
  EXPECT_EQ(ConfigPage(), 0);
  EXPECT_TRUE(Enabled("btn_next_to_choose_res_directory"));
  EXPECT_TRUE(Enabled("next1"));
  // Wallpapers are ticked by the service, the game centre is not: one row.
  for (const char* name : RowElements(DirectoryRow::kResource)) {
    EXPECT_EQ(Shown(name), std::string(name) != "icon_choose_res_directory_warning") << name;
  }
  for (const char* name : RowElements(DirectoryRow::kGame)) EXPECT_FALSE(Shown(name)) << name;
  EXPECT_EQ(TextOf("text_choose_res_directory_warning"), u"");
}

TEST_F(DirectoryPagesTest, FaultsShowInPlaceAndBlockTheirButton) {
  ASSERT_NO_FATAL_FAILURE(LoadCatalogue());
  MakePages();

  // No fixed drive: nothing to suggest for the wallpapers.
  ASSERT_NO_FATAL_FAILURE(MapC(platform::DriveType::kRemovable));
  pages_->SetStartValues();
  EXPECT_EQ(pages_->Text(DirectoryRow::kResource), u"");
  EXPECT_TRUE(Shown("icon_choose_res_directory_warning"));
  EXPECT_EQ(TextOf("text_choose_res_directory_warning"), u"路径不能为空！");
  EXPECT_FALSE(Enabled("next1"));
  EXPECT_TRUE(Enabled("btn_next_to_choose_res_directory"));  // the install row is fine
  EXPECT_EQ(ConfigPage(), 0);

  // Too little space for the selection: the folding panel opens on the message.
  ASSERT_NO_FATAL_FAILURE(MapC(platform::DriveType::kFixed, 100));
  const int64_t needed = InstallDirBytes(service().Catalogue());
  ASSERT_GT(needed, 100);
  pages_->SetStartValues();
  EXPECT_EQ(ConfigPage(), 1);
  EXPECT_TRUE(Shown("icon_choose_install_directory_warning"));
  EXPECT_TRUE(Shown("text_choose_install_directory_warning"));
  EXPECT_EQ(TextOf("text_choose_install_directory_warning"),
            u"空间不足，至少需要" + FormatByteSize(needed) + u"！");
  EXPECT_FALSE(Enabled("btn_next_to_choose_res_directory"));
  EXPECT_EQ(TextOf("text_choose_res_directory_warning"), u"空间不足，至少需要1.00GB！");
  EXPECT_FALSE(Enabled("next1"));

  // A drive with room: browsing there clears the install row's fault.
  ASSERT_TRUE(
      platform::MapDrive(u'D', test::MakeScratchDir("d"), platform::DriveType::kFixed, 100 * kGiB));
  answers_ = {u"D:\\Apps"};
  pages_->Browse(DirectoryRow::kInstall);
  EXPECT_EQ(pages_->Text(DirectoryRow::kInstall), u"D:\\Apps\\Kivelo");
  EXPECT_FALSE(Shown("icon_choose_install_directory_warning"));
  EXPECT_FALSE(Shown("text_choose_install_directory_warning"));
  EXPECT_EQ(TextOf("text_choose_install_directory_warning"), u"");
  EXPECT_TRUE(Enabled("btn_next_to_choose_res_directory"));

  // The game row wants its unpacked size in whole GiB plus 5 GiB.
  service().SetModuleSelected(u"GameCenter", true);
  ASSERT_TRUE(platform::MapDrive(u'D', *platform::ToHostPath(u"D:\\"), platform::DriveType::kFixed,
                                 5 * kGiB - 1));
  answers_ = {u"D:\\", u"D:\\"};
  pages_->Browse(DirectoryRow::kResource);
  pages_->Browse(DirectoryRow::kGame);
  EXPECT_EQ(TextOf("text_choose_res_directory_warning"), u"");
  EXPECT_FALSE(Shown("icon_choose_res_directory_warning"));
  EXPECT_TRUE(Shown("icon_choose_game_directory_warning"));
  EXPECT_EQ(TextOf("text_choose_game_directory_warning"), u"空间不足，至少需要5.00GB！");
  EXPECT_FALSE(Enabled("next1"));
  ASSERT_TRUE(platform::MapDrive(u'D', *platform::ToHostPath(u"D:\\"), platform::DriveType::kFixed,
                                 5 * kGiB));
  pages_->ValidateResourceDirs();
  EXPECT_EQ(TextOf("text_choose_game_directory_warning"), u"");
  EXPECT_TRUE(Enabled("next1"));
}

TEST_F(DirectoryPagesTest, TheGameRowTakesTheWallpaperRowsPlace) {
  ASSERT_NO_FATAL_FAILURE(LoadCatalogue());
  MakePages();
  const std::vector<const char*> wallpaper = RowElements(DirectoryRow::kResource);
  const std::vector<const char*> game = RowElements(DirectoryRow::kGame);
  std::vector<toolkit::Rect> wallpaper_place;
  for (const char* name : wallpaper) wallpaper_place.push_back(E(name)->rect());

  service().SetModuleSelected(u"WallPaper", false);
  service().SetModuleSelected(u"GameCenter", true);
  pages_->SetStartValues();
  EXPECT_EQ(E("title_game_dir")->GetAttribute("pos"), "44,[-91");
  for (size_t i = 0; i < game.size(); ++i) {
    SCOPED_TRACE(game[i]);
    EXPECT_FALSE(Shown(wallpaper[i]));
    EXPECT_EQ(Shown(game[i]), i + 1 < game.size());  // the icon only with a fault
    EXPECT_EQ(E(game[i])->rect(), wallpaper_place[i]);
  }
  EXPECT_TRUE(Enabled("next1"));

  // Both ticked: the game row goes back below the wallpaper row.
  service().SetModuleSelected(u"WallPaper", true);
  pages_->ValidateResourceDirs();
  EXPECT_EQ(E("title_game_dir")->GetAttribute("pos"), "44,[20");
  EXPECT_EQ(E("title_game_dir")->rect().top,
            E("text_choose_res_directory_warning")->rect().bottom + 20);
  EXPECT_TRUE(Shown("title_game_dir"));
  EXPECT_TRUE(Shown("title_bizhi_dir"));
}

TEST_F(DirectoryPagesTest, AnEarlierGameDirectoryIsKeptUnasked) {
  ASSERT_NO_FATAL_FAILURE(LoadCatalogue([] {
    // The recorded game directory lies on a drive this machine does not have: it would fail
    // any check, and must not be checked.
    ASSERT_TRUE(WriteAppKey(u"C:\\Old\\Kivelo", u"", u"Q:\\Games", u"2.0.1", u""));
  }));
  MakePages();
  service().SetModuleSelected(u"GameCenter", true);
  pages_->SetStartValues();
  EXPECT_EQ(pages_->Text(DirectoryRow::kInstall), u"C:\\Old\\Kivelo");
  EXPECT_EQ(pages_->Text(DirectoryRow::kGame), u"Q:\\Games");
  for (const char* name : RowElements(DirectoryRow::kGame)) EXPECT_FALSE(Shown(name)) << name;
  EXPECT_EQ(TextOf("text_choose_game_directory_warning"), u"");
  EXPECT_TRUE(Enabled("next1"));

  // next1 follows the wallpaper row alone.
  answers_ = {u"Q:\\x"};
  pages_->Browse(DirectoryRow::kResource);
  EXPECT_EQ(TextOf("text_choose_res_directory_warning"), u"所选路径没有写文件权限！");
  EXPECT_FALSE(Enabled("next1"));
  EXPECT_FALSE(Shown("title_game_dir"));
}

TEST_F(DirectoryPagesTest, BrowseAppliesTheFolderRule) {
  ASSERT_NO_FATAL_FAILURE(LoadCatalogue());
  ASSERT_TRUE(platform::MapDrive(u'D', test::MakeScratchDir("d"), platform::DriveType::kFixed));
  MakePages();
  service().SetModuleSelected(u"GameCenter", true);
  pages_->SetStartValues();
  struct Case {
    DirectoryRow row;
    std::u16string answer;
    std::u16string text;
  } cases[] = {
      {DirectoryRow::kGame, u"D:\\Games", u"D:\\Games\\KiveloGame"},
      {DirectoryRow::kGame, u"D:\\", u"D:\\KiveloGame"},
      {DirectoryRow::kResource, u"D:\\KiveloResource", u"D:\\KiveloResource"},
      {DirectoryRow::kResource, u"D:\\kiveloresource", u"D:\\kiveloresource\\KiveloResource"},
      {DirectoryRow::kInstall, u"D:\\Program Files", u"D:\\Program Files\\Kivelo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.answer));
    answers_ = {c.answer};
    titles_.clear();
    pages_->Browse(c.row);
    EXPECT_EQ(titles_, std::vector<std::u16string>{u"浏览文件夹"});
    EXPECT_EQ(pages_->Text(c.row), c.text);
    Element* edit = c.row == DirectoryRow::kGame       ? E("edit_gamedir")
                    : c.row == DirectoryRow::kResource ? E("edit_bizhidir")
                                                       : window_->FindById(1000);
    EXPECT_EQ(edit->tooltip(), c.text);
    EXPECT_TRUE(Exists(c.text));
  }
  EXPECT_TRUE(Enabled("next1"));
  EXPECT_TRUE(Enabled("btn_next_to_choose_res_directory"));

  // A cancelled picker changes nothing.
  answers_.clear();
  pages_->Browse(DirectoryRow::kGame);
  EXPECT_EQ(pages_->Text(DirectoryRow::kGame), u"D:\\KiveloGame");
}

}  // namespace
}  // namespace kivelo
