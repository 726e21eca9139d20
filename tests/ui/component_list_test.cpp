// The component list on the main window's real layout, fed by the install service's catalogue
// of the demo repository: which rows it shows, what a row shows, and what clicking a row does
// to the row and to the service's selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/utf.h"
#include "system/product_registration.h"
#include "tests/ui/pages_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/list_view.h"
#include "ui/test_adapter_flex.h"
#include "util/file_util.h"

namespace kivelo {
namespace {

using toolkit::CheckBox;
using toolkit::ItemPanel;
using toolkit::ListView;

constexpr char kSelected[] = "png_module_bk_selected_png";
constexpr char kNormal[] = "png_module_bk_png";

class ComponentListTest : public test::PagesTest {
 protected:
  // The list filled and its page shown.
  void ShowList() {
    ASSERT_TRUE(FillComponentList(*window_, service()));
    ASSERT_NO_FATAL_FAILURE(ShowPage("tab_main", 1));
    list_ = window_->FindByName<ListView>("download_listview");
    ASSERT_NE(list_, nullptr);
    adapter_ = dynamic_cast<CTestAdapterFlex*>(list_->adapter());
    ASSERT_NE(adapter_, nullptr);
  }
  // The row's panel, scrolled into full view.
  ItemPanel* Row(int position) {
    ItemPanel* panel = list_->RowPanel(position);
    if (!panel || panel->rect().bottom > list_->rect().bottom ||
        panel->rect().top < list_->rect().top) {
      list_->SetScrollPos(position == 0 ? 0 : list_->max_scroll());
      panel = list_->RowPanel(position);
    }
    EXPECT_NE(panel, nullptr) << "row " << position;
    return panel;
  }
  CheckBox* Box(ItemPanel* panel) { return panel->FindChildByName<CheckBox>("checkbox"); }
  std::string Background(ItemPanel* panel) { return panel->GetAttribute("ncskin").value_or(""); }
  bool Selected(const char16_t* key) { return service().FindModule(key).selected; }
  // The row, its box, its background and the service agree on `ticked`.
  void ExpectTicked(int position, const char16_t* key, bool ticked) {
    SCOPED_TRACE(std::string(platform::ToUtf8(key)));
    ItemPanel* panel = Row(position);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Box(panel)->checked(), ticked);
    EXPECT_EQ(Background(panel), ticked ? kSelected : kNormal);
    EXPECT_EQ(Selected(key), ticked);
  }

  ListView* list_ = nullptr;
  CTestAdapterFlex* adapter_ = nullptr;
};

TEST_F(ComponentListTest, RowsShowTheOfferedModulesAndClicksSelectThem) {
  ASSERT_NO_FATAL_FAILURE(LoadCatalogue());
  ASSERT_NO_FATAL_FAILURE(ShowList());
  // Neither the mandatory modules (Main, KiveloBrowser) nor the relation (Dock).
  const std::vector<std::u16string> keys = {u"WallPaper", u"GameCenter", u"Rainmeter",
                                            u"AndroidSimulator", u"Companion"};
  EXPECT_EQ(adapter_->ModuleKeys(), keys);
  EXPECT_EQ(list_->content_height(), 5 * 70 + 4);  // evenSelHeight and the dividers
  ASSERT_EQ(adapter_->ModuleIcons().size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    const ModuleInfo module = service().FindModule(keys[i]);
    ItemPanel* panel = Row(int(i));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->FindChildByName("text_module_name")->text(), module.name);
    auto* desc = panel->FindChildByName("text_description_name");
    EXPECT_EQ(desc->text(), module.desc);
    EXPECT_EQ(desc->tooltip(), module.desc);
    EXPECT_FALSE(module.desc.empty());
    auto* icon = panel->FindChildByName<toolkit::Img>("net_img");
    ASSERT_NE(adapter_->ModuleIcons()[i], nullptr);
    EXPECT_EQ(icon->image(), adapter_->ModuleIcons()[i]);
    // The box takes no clicks: the row under it does.
    CheckBox* box = Box(panel);
    EXPECT_FALSE(box->enabled());
    const auto& r = box->rect();
    EXPECT_EQ(window_->HitTest((r.left + r.right) / 2, (r.top + r.bottom) / 2), panel);
  }

  // The service ticks the wallpapers when the list arrives.
  ExpectTicked(0, u"WallPaper", true);
  ExpectTicked(1, u"GameCenter", false);
  Click(Row(1));
  ExpectTicked(1, u"GameCenter", true);
  EXPECT_TRUE(service().IsGameCenterSelected());
  Click(Row(1));
  ExpectTicked(1, u"GameCenter", false);
  Click(Row(0));
  ExpectTicked(0, u"WallPaper", false);
  EXPECT_FALSE(service().IsWallPaperSelected());

  // Companion names Dock as its relation: Dock comes along although it has no row.
  ASSERT_FALSE(Selected(u"Dock"));
  Click(Row(4));
  ExpectTicked(4, u"Companion", true);
  EXPECT_TRUE(Selected(u"Dock"));
  Click(Row(4));
  ExpectTicked(4, u"Companion", false);
  EXPECT_FALSE(Selected(u"Dock"));

  // Back at the top the rows are bound again from the service.
  ExpectTicked(0, u"WallPaper", false);
  ExpectTicked(1, u"GameCenter", false);
}

TEST_F(ComponentListTest, ARowOfTheEarlierInstallationStaysTicked) {
  ASSERT_NO_FATAL_FAILURE(LoadCatalogue([] {
    // A second-generation installation whose product directory holds Rainmeter.
    ASSERT_TRUE(WriteAppKey(u"C:\\Old\\Kivelo", u"", u"", u"2.0.1", u""));
    ASSERT_TRUE(CreateDirectoryTree(u"C:\\Old\\Kivelo\\Rainmeter"));
  }));
  ASSERT_NO_FATAL_FAILURE(ShowList());
  ASSERT_TRUE(service().FindModule(u"Rainmeter").wasInstalled);
  ExpectTicked(2, u"Rainmeter", true);
  Click(Row(2));
  ExpectTicked(2, u"Rainmeter", true);
  // Other rows still change.
  Click(Row(3));
  ExpectTicked(3, u"AndroidSimulator", true);
}

TEST_F(ComponentListTest, AnIconThatIsMissingOrBrokenShowsNothing) {
  ASSERT_NO_FATAL_FAILURE(LoadCatalogue([this] {
    std::filesystem::remove(repo_dir_ + "/install/icons/Rainmeter.png");
    std::ofstream(repo_dir_ + "/install/icons/Companion.png", std::ios::trunc) << "not a picture";
  }));
  ASSERT_NO_FATAL_FAILURE(ShowList());
  const auto& icons = adapter_->ModuleIcons();
  ASSERT_EQ(icons.size(), 5u);
  EXPECT_NE(icons[0], nullptr);
  EXPECT_EQ(icons[2], nullptr);
  EXPECT_EQ(icons[4], nullptr);
  // Companion's row reuses the panel that showed WallPaper's icon at the top.
  ItemPanel* top = Row(0);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(top->FindChildByName<toolkit::Img>("net_img")->image(), nullptr);
  ItemPanel* last = Row(4);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last, top);
  EXPECT_EQ(last->FindChildByName<toolkit::Img>("net_img")->image(), nullptr);
  EXPECT_EQ(Row(2)->FindChildByName<toolkit::Img>("net_img")->image(), nullptr);
  // The row itself is shown and works as any other.
  EXPECT_EQ(last->FindChildByName("text_module_name")->text(), u"桌面伴侣");
  Click(last);
  EXPECT_TRUE(Selected(u"Companion"));
}

TEST_F(ComponentListTest, ANewListTakesOverTheRowsOfTheOldOne) {
  ASSERT_NO_FATAL_FAILURE(LoadCatalogue());
  ASSERT_NO_FATAL_FAILURE(ShowList());
  Click(Row(1));
  ASSERT_TRUE(Selected(u"GameCenter"));
  // The rows' panels are reused by the new adapter: a click toggles once, by the new one.
  ASSERT_NO_FATAL_FAILURE(ShowList());
  ExpectTicked(1, u"GameCenter", true);
  Click(Row(1));
  ExpectTicked(1, u"GameCenter", false);
  Click(Row(2));
  ExpectTicked(2, u"Rainmeter", true);
}

TEST_F(ComponentListTest, AWindowWithoutTheListIsLeftAlone) {
  std::string error;
  auto box = toolkit::UiWindow::Load(*context_, "LAYOUT:xml_messagebox", &error);
  ASSERT_TRUE(box) << error;
  EXPECT_FALSE(FillComponentList(*box, service()));
}

}  // namespace
}  // namespace kivelo
