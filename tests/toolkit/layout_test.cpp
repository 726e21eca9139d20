// The installer's layouts as the windows use them: every rectangle the layouts fix, every
// element the pages look up, the texts, the tables, and clear errors for broken layouts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/utf.h"
#include "tests/support/test_prefix.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/list_view.h"
#include "toolkit/tab_ctrl.h"
#include "ui/installer_named_ids.h"
#include "ui/ui_images.h"

namespace kivelo::toolkit::test {
namespace {

// Pages of tab_main start at (0,30) of the window.
constexpr int kPageTop = 30;

using LayoutTest = InstallerUiTest;

// The attributes come from the loaded layout's root tag and the rectangles from a finished layout
// pass, so one Load covers both the parsing and the placing of the frame.
TEST_F(LayoutTest, MainWindowAttributesAndFrame) {
  auto window = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(window);
  const WindowAttributes& a = window->attributes();
  EXPECT_EQ(a.name, "mainWindow");
  EXPECT_EQ(a.title, "奇乐奇乐安装");
  EXPECT_EQ(window->size(), (Size{340, 420}));
  EXPECT_EQ(a.margin, (Rect{20, 5, 5, 5}));
  EXPECT_FALSE(a.resizable);
  EXPECT_TRUE(a.app_window);
  EXPECT_TRUE(a.translucent);
  EXPECT_EQ(a.window_type, "appMain");
  EXPECT_EQ(a.small_icon, "icon_logo:16");
  EXPECT_EQ(a.big_icon, "icon_logo:32");

  struct Case {
    // The rectangles have to agree with each other. btn_min covers x 280 to 310 and btn_close 310
    // to 340, so they touch and end at the window's right edge. tab_main starts at y 30 and is 390
    // high, which reaches 420, the bottom of the window.
    const char* name;
    Rect rect;
  } cases[] = {
      {"root", {0, 0, 340, 420}},
      {"animate_request_install_menifest", {0, 0, 340, 420}},
      {"animate_install1", {0, 0, 340, 420}},
      {"animate_install4", {0, 0, 340, 420}},
      {"animate_install_finished", {0, 0, 340, 420}},
      {"btn_min", Rect::FromXywh(280, 0, 30, 30)},
      {"btn_close", Rect::FromXywh(310, 0, 30, 30)},
      {"tab_main", Rect::FromXywh(0, 30, 340, 390)},
  };
  for (const Case& c : cases) {
    Element* e = window->FindByName(c.name);
    // Stops the test when a name is missing, because the next line dereferences the element. The
    // streamed name tells which row of the table failed.
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->rect(), c.rect) << c.name;
  }
  // Both buttons sit inside the caption, which spans the top 30 pixels.
  Element* caption = window->FindByName("btn_min")->parent();
  EXPECT_EQ(caption->tag(), "caption");
  EXPECT_EQ(caption->rect(), Rect::FromXywh(0, 0, 340, 30));

  // The typed lookup gives null for an element of another kind, so the assertion below checks the
  // kind as well as the name.
  auto* tab = window->FindByName<TabCtrl>("tab_main");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->id(), 10086);
  EXPECT_EQ(tab->page_count(), 5);
  EXPECT_EQ(tab->cur_sel(), 0);
  EXPECT_EQ(tab->animate_steps(), 10);
  // Page i carries the name "tab<i>" and the identifier i, so the index, the name and the
  // identifier have to stay in step when a page is added or moved.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tab->page(i)->name(), "tab" + std::to_string(i));
    EXPECT_EQ(tab->page(i)->id(), i);
    // The pages lie on top of each other in the same rectangle, so visibility is what tells them
    // apart. With selection 0 at the start, page 0 is shown and pages 1 to 4 are hidden.
    EXPECT_EQ(tab->page(i)->IsVisibleInTree(), i == 0);
    EXPECT_EQ(tab->page(i)->rect(), Rect::FromXywh(0, 30, 340, 390));
  }
  // Only the waiting animation plays from the start.
  EXPECT_TRUE(window->FindByName("animate_request_install_menifest")->visible());
  EXPECT_FALSE(window->FindByName("animate_install1")->visible());
}

TEST_F(LayoutTest, PagesPlaceTheirElements) {
  // No page is selected before the checks. Most of the elements below sit on hidden pages, so this
  // also requires that hidden pages are laid out at load and not first when they are shown.
  auto window = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(window);
  // Window coordinates: page coordinates + (0,30); tab_config's pages start at (0,320).
  struct Case {
    // To compare a row with the layout, take off the page origin. btn_back at window y 67 is page
    // y 37, and select_dir_button at y 359 is 39 below the top of tab_config at 320.
    const char* name;
    Rect rect;
  } cases[] = {
      {"download_listview", Rect::FromXywh(20, 78, 300, 241)},
      {"tab_config", Rect::FromXywh(0, 320, 340, 100)},
      {"btn_next_to_choose_res_directory", Rect::FromXywh(90, 330, 160, 40)},
      {"check_read_info", Rect::FromXywh(20, 390, 100, 15)},
      {"check_first_boot", Rect::FromXywh(160, 390, 100, 15)},
      {"customize", Rect::FromXywh(268, 391, 51, 13)},
      {"reback_tab11", Rect::FromXywh(164, 330, 13, 13)},
      {"select_dir_button", Rect::FromXywh(300, 359, 20, 20)},
      {"icon_choose_install_directory_warning", Rect::FromXywh(70, 392, 14, 12)},
      {"text_choose_install_directory_warning", Rect::FromXywh(87, 390, 190, 14)},
      {"btn_back", Rect::FromXywh(20, 67, 37, 12)},
      {"next1", Rect::FromXywh(90, 329, 160, 40)},
      {"progress", Rect::FromXywh(20, 363, 254, 3)},
      {"text_percent", Rect::FromXywh(280, 356, 40, 16)},
      {"text_main_version", Rect::FromXywh(0, 286, 340, 18)},
      {"btn_finished", Rect::FromXywh(90, 329, 160, 40)},
  };
  for (const Case& c : cases) {
    Element* e = window->FindByName(c.name);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->rect(), c.rect) << c.name;
  }
  // The install-directory edit has no name: found by its identifier.
  auto* edit = window->FindById<Edit>(1000);
  // The lookup is typed, so this fails both when identifier 1000 is missing and when it belongs to
  // something other than an Edit.
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->read_only());
  // The edit ends at x 290, ten pixels before select_dir_button at x 300. Both are centred on y
  // 369 (354 + 15 and 359 + 10), so moving one without the other breaks the row.
  EXPECT_EQ(edit->rect(), Rect::FromXywh(70, 354, 220, 30));

  // Texts given only a width are as tall as their text and keep their place and width.
  for (const char* name : {"title", "textline1", "textline2", "text_installing"}) {
    Element* e = window->FindByName(name);
    // The height comes from measuring the text, which depends on the font, so a range is checked
    // instead of one number. Above 10 shows that the text was measured at all, and below 40 that
    // it did not take the height of its parent.
    EXPECT_GT(e->rect().height(), 10) << name;
    EXPECT_LT(e->rect().height(), 40) << name;
  }
  EXPECT_EQ(window->FindByName("title")->rect().left, 50);
  EXPECT_EQ(window->FindByName("title")->rect().top, 31 + kPageTop);
  // Left 50 and width 240 leave 50 pixels on the right of the 340 wide window, so the title's box
  // is centred. The width has to stay as given although the height is computed.
  EXPECT_EQ(window->FindByName("title")->rect().width(), 240);
  EXPECT_EQ(window->FindByName("text_installing")->rect().top, 342 + kPageTop);
  EXPECT_EQ(window->FindByName("text_installing")->rect().width(), 300);
}

// (page x, page y) of the resource page's two rows.
struct RowPlace {
  // The name is also printed with a failed check, since the two tables are walked in loops.
  const char* name;
  Point at;
};
// The order matters: entry i here and entry i of kGameRow play the same part in their rows, and
// the move test pairs them by index. An entry added to one table needs its partner at the same
// place in the other.
constexpr RowPlace kWallpaperRow[] = {
    {"title_bizhi_dir", {44, 75}},
    {"edit_bizhidir", {45, 95}},
    {"select_bizhidir_button", {275, 102}},
    {"surggest_bizhi_dir", {46, 132}},
    {"icon_choose_res_directory_warning", {45, 153}},
    {"text_choose_res_directory_warning", {64, 150}},
};
// Each entry has the x of its partner in the wallpaper row and a y that is 111 larger, for example
// 186 against 75 for the titles and 264 against 153 for the icons. That equal distance is what
// lets the whole row move up by changing one offset.
constexpr RowPlace kGameRow[] = {
    {"title_game_dir", {44, 186}},
    {"edit_gamedir", {45, 206}},
    {"select_gamedir_button", {275, 213}},
    {"surggest_game_dir", {46, 243}},
    {"icon_choose_game_directory_warning", {45, 264}},
    {"text_choose_game_directory_warning", {64, 261}},
};

// Turns a window position into a page position. Only y needs the correction, because the pages
// start at x 0: an element at window (44,105) gives (44,75). The lookup is dereferenced directly,
// so the name must exist in the window.
Point PageTopLeft(UiWindow& window, const char* name) {
  const Rect& r = window.FindByName(name)->rect();
  return {r.left, r.top - kPageTop};
}

// Walks through three states of one window: both rows as loaded, the wallpaper row hidden with the
// game row in its place, and the game row back where it was. The later states build on the earlier
// ones, so the order of the steps counts.
TEST_F(LayoutTest, ResourceRowsFollowEachOtherAndTheGameRowMovesUp) {
  auto window = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(window);
  for (const RowPlace& p : kWallpaperRow) EXPECT_EQ(PageTopLeft(*window, p.name), p.at) << p.name;
  for (const RowPlace& p : kGameRow) EXPECT_EQ(PageTopLeft(*window, p.name), p.at) << p.name;

  // Only the game centre chosen: the wallpaper row is hidden and the game row takes its place.
  for (const RowPlace& p : kWallpaperRow) window->FindByName(p.name)->SetVisible(false);
  Element* game_title = window->FindByName("title_game_dir");
  // The bracketed y is an offset from a reference edge, not a page coordinate. "[20" puts the
  // title at 186, so the edge is at 166, and "[-91" gives 166 - 91 = 75, the y of the wallpaper
  // title. It works only if hiding the wallpaper row leaves that edge where it was.
  ASSERT_EQ(game_title->SetAttribute("pos", "44,[-91"), AttrResult::kOk);
  // Only the title's position was set. The other five must follow it, which shows that they are
  // placed relative to it and that setting the attribute lays the page out again before returning.
  for (size_t i = 0; i < std::size(kGameRow); ++i) {
    EXPECT_EQ(PageTopLeft(*window, kGameRow[i].name), kWallpaperRow[i].at) << kGameRow[i].name;
    // Positions alone would not show a control that was stretched or squeezed by the move, so the
    // widths of the partners are compared too.
    EXPECT_EQ(window->FindByName(kGameRow[i].name)->rect().width(),
              window->FindByName(kWallpaperRow[i].name)->rect().width());
  }
  // And back.
  ASSERT_EQ(game_title->SetAttribute("pos", "44,[20"), AttrResult::kOk);
  // The wallpaper row is still hidden here. The game row must return to its own place all the
  // same, so its position depends on the offset and not on whether the row above is shown.
  for (const RowPlace& p : kGameRow) EXPECT_EQ(PageTopLeft(*window, p.name), p.at) << p.name;
  // Reading the attribute gives back the text that was set, with its bracket, and not the resolved
  // coordinate 186.
  EXPECT_EQ(game_title->GetAttribute("pos"), "44,[20");
}

// Covers changing a position at run time, with good values, a malformed value and an unknown
// attribute, and the distinct result of each.
TEST_F(LayoutTest, MinimiseButtonMovesIntoTheCloseCorner) {
  auto window = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(window);
  Element* min = window->FindByName("btn_min");
  // A negative x counts from the right edge: 340 - 30 = 310, exactly the rectangle btn_close has
  // in this layout. The value holds a position only, so the button keeps its size of 30 by 30.
  ASSERT_EQ(min->SetAttribute("pos", "-30,0"), AttrResult::kOk);
  EXPECT_EQ(min->rect(), Rect::FromXywh(310, 0, 30, 30));
  ASSERT_EQ(min->SetAttribute("pos", "-60,0"), AttrResult::kOk);
  EXPECT_EQ(min->rect(), Rect::FromXywh(280, 0, 30, 30));
  // A bad value changes nothing and says why.
  EXPECT_EQ(min->SetAttribute("pos", "-60"), AttrResult::kBadValue);
  // The result code says only that the value was bad; the reason is kept on the element as text.
  EXPECT_FALSE(min->attribute_error().empty());
  // The rectangle must still be the one from "-60,0". A value that fails to parse may not leave
  // the element half changed.
  EXPECT_EQ(min->rect(), Rect::FromXywh(280, 0, 30, 30));
  // An attribute the element does not know is reported apart from a bad value, so a caller can
  // tell a wrong name from a wrong text.
  EXPECT_EQ(min->SetAttribute("colour", "#fff"), AttrResult::kUnknown);
}

TEST_F(LayoutTest, MessageBoxLayout) {
  auto window = Load("LAYOUT:xml_messagebox");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->attributes().title, "mesagebox");
  EXPECT_EQ(window->size(), (Size{320, 150}));
  EXPECT_FALSE(window->attributes().app_window);
  EXPECT_FALSE(window->attributes().resizable);
  EXPECT_TRUE(window->attributes().translucent);
  // The map holds attributes as the raw text of the layout, under their names as written. at()
  // throws for a missing key, so an attribute dropped from the layout fails the test as well.
  EXPECT_EQ(window->attributes().all.at("frameSize"), "40,40,10,60");
  EXPECT_EQ(window->attributes().all.at("minSize"), "300,132");

  // The box is built from two tab controls, one for the message and one for the buttons, each with
  // two pages.
  auto* show = window->FindByName<TabCtrl>("showSwitch");
  auto* buttons = window->FindByName<TabCtrl>("btnSwitch");
  ASSERT_TRUE(show && buttons);
  EXPECT_EQ(show->id(), 2000);
  EXPECT_EQ(buttons->id(), 2001);
  // The braces give left, top, right and bottom, unlike FromXywh. The message area ends at y 90,
  // where the button area starts, and the buttons reach the window's bottom at 150.
  EXPECT_EQ(show->rect(), (Rect{5, 10, 315, 90}));
  EXPECT_EQ(buttons->rect(), (Rect{0, 90, 320, 150}));
  ASSERT_EQ(show->page_count(), 2);
  ASSERT_EQ(buttons->page_count(), 2);
  struct Case {
    // The single button is centred: 105 + 110 / 2 = 160, half of the width of 320. The pair leaves
    // 30 pixels at each side, since the left button starts at 30 and the right one ends at 180 +
    // 110 = 290.
    const char* name;
    Rect rect;
  } cases[] = {
      {"page_ok_msgtext", Rect::FromXywh(65, 18, 200, 50)},
      {"msgicon", Rect::FromXywh(45, 32, 28, 24)},
      {"page_okcancle_msgtext", Rect::FromXywh(78, 19, 200, 50)},
      {"page_ok_btn_ok", Rect::FromXywh(105, 92, 110, 30)},
      {"page_okcancle_btn_cancle", Rect::FromXywh(30, 92, 110, 30)},
      {"page_okcancle_btn_ok", Rect::FromXywh(180, 92, 110, 30)},
  };
  for (const Case& c : cases) {
    Element* e = window->FindByName(c.name);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->rect(), c.rect) << c.name;
  }
  // The buttons take the window's own style class; their own skins win over its system skin.
  TextStyle style = window->FindByName("page_ok_btn_ok")->CurrentTextStyle();
  // The colour is read from the resolved style of the element, so this checks that the class was
  // found and applied, not merely that the layout names it.
  EXPECT_EQ(style.color, (Color{0x38, 0x5e, 0x8b, 255}));
  EXPECT_EQ(style.align, HAlign::kCenter);
  EXPECT_EQ(window->FindByName("page_ok_btn_ok")->GetAttribute("skin"), "png_btn_ok_png");
}

// The kind matters as much as the name, because a typed lookup of an element with the wrong tag
// gives null. Renaming an element or changing its tag in a layout therefore shows up here.
TEST_F(LayoutTest, EveryElementThePagesLookUpExistsWithItsKind) {
  struct Case {
    const char* layout;
    const char* name;
    const char* tag;
  } cases[] = {
      {"LAYOUT:xml_mainwnd", "progress", "progress"},
      {"LAYOUT:xml_mainwnd", "text_percent", "text"},
      {"LAYOUT:xml_mainwnd", "text_installing", "text"},
      {"LAYOUT:xml_mainwnd", "animate_install1", "animateimg"},
      {"LAYOUT:xml_mainwnd", "animate_install2", "animateimg"},
      {"LAYOUT:xml_mainwnd", "animate_install3", "animateimg"},
      {"LAYOUT:xml_mainwnd", "animate_install4", "animateimg"},
      {"LAYOUT:xml_mainwnd", "animate_request_install_menifest", "animateimg"},
      {"LAYOUT:xml_mainwnd", "animate_install_finished", "animateimg"},
      {"LAYOUT:xml_mainwnd", "btn_next_to_choose_res_directory", "button"},
      {"LAYOUT:xml_mainwnd", "check_read_info", "check"},
      {"LAYOUT:xml_mainwnd", "check_first_boot", "check"},
      {"LAYOUT:xml_mainwnd", "tab_main", "tabctrl"},
      {"LAYOUT:xml_mainwnd", "tab_config", "tabctrl"},
      {"LAYOUT:xml_mainwnd", "edit_bizhidir", "edit"},
      {"LAYOUT:xml_mainwnd", "title_bizhi_dir", "text"},
      {"LAYOUT:xml_mainwnd", "select_bizhidir_button", "button"},
      {"LAYOUT:xml_mainwnd", "surggest_bizhi_dir", "text"},
      {"LAYOUT:xml_mainwnd", "icon_choose_res_directory_warning", "img"},
      {"LAYOUT:xml_mainwnd", "text_choose_res_directory_warning", "text"},
      {"LAYOUT:xml_mainwnd", "title_game_dir", "text"},
      {"LAYOUT:xml_mainwnd", "edit_gamedir", "edit"},
      {"LAYOUT:xml_mainwnd", "select_gamedir_button", "button"},
      {"LAYOUT:xml_mainwnd", "surggest_game_dir", "text"},
      {"LAYOUT:xml_mainwnd", "icon_choose_game_directory_warning", "img"},
      {"LAYOUT:xml_mainwnd", "text_choose_game_directory_warning", "text"},
      {"LAYOUT:xml_mainwnd", "btn_min", "imgbtn"},
      {"LAYOUT:xml_mainwnd", "btn_close", "imgbtn"},
      {"LAYOUT:xml_mainwnd", "next1", "button"},
      {"LAYOUT:xml_mainwnd", "download_listview", "listview"},
      {"LAYOUT:xml_mainwnd", "btn_back", "button"},
      {"LAYOUT:xml_mainwnd", "select_dir_button", "button"},
      {"LAYOUT:xml_mainwnd", "customize", "imgbtn"},
      {"LAYOUT:xml_mainwnd", "reback_tab11", "button"},
      {"LAYOUT:xml_mainwnd", "btn_finished", "button"},
      {"LAYOUT:xml_mainwnd", "icon_choose_install_directory_warning", "img"},
      {"LAYOUT:xml_mainwnd", "text_choose_install_directory_warning", "text"},
      {"LAYOUT:xml_mainwnd", "title", "text"},
      {"LAYOUT:xml_mainwnd", "textline1", "text"},
      {"LAYOUT:xml_mainwnd", "textline2", "text"},
      {"LAYOUT:xml_mainwnd", "text_main_version", "text"},
      {"LAYOUT:xml_messagebox", "btnSwitch", "tabctrl"},
      {"LAYOUT:xml_messagebox", "showSwitch", "tabctrl"},
      {"LAYOUT:xml_messagebox", "page_ok_msgtext", "text"},
      {"LAYOUT:xml_messagebox", "page_okcancle_msgtext", "text"},
      {"LAYOUT:xml_messagebox", "msgicon", "img"},
      {"LAYOUT:xml_messagebox", "page_ok_btn_ok", "button"},
      {"LAYOUT:xml_messagebox", "page_okcancle_btn_ok", "button"},
      {"LAYOUT:xml_messagebox", "page_okcancle_btn_cancle", "button"},
  };
  // Keeps each window after its first use, so the two layouts are loaded once each and not once
  // per row.
  std::map<std::string, std::unique_ptr<UiWindow>> windows;
  for (const Case& c : cases) {
    // This has to be a reference. operator[] creates an empty entry for a new layout, and the
    // assignment on the next line must fill that entry in the map and not a copy.
    auto& window = windows[c.layout];
    if (!window) window = Load(c.layout);
    // After a failed load the entry stays null, so the test stops here before the window is used.
    ASSERT_TRUE(window) << c.layout;
    Element* e = window->FindByName(c.name);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->tag(), c.tag) << c.name;
  }
  EXPECT_EQ(windows["LAYOUT:xml_mainwnd"]->FindByName("no_such_element"), nullptr);
  // Asking for the wrong kind yields nothing, as a typed lookup must.
  EXPECT_EQ(windows["LAYOUT:xml_mainwnd"]->FindByName<ListView>("progress"), nullptr);
}

// Every text in the tree, by walking it (unnamed texts included).
std::set<std::u16string> AllTexts(Element& root) {
  // A set, so a text that occurs several times counts once, and the order of the tree plays no
  // part in the comparison.
  std::set<std::u16string> texts;
  // The lambda calls itself, which needs a named std::function captured by reference; with auto it
  // could not refer to itself in its own initialiser. The references stay valid because the walk
  // ends before the function returns.
  std::function<void(Element&)> walk = [&](Element& e) {
    // Visibility is not looked at, so texts of hidden pages are collected too. Elements with an
    // empty text are left out.
    if (!e.text().empty()) texts.insert(e.text());
    for (auto& child : e.children()) walk(*child);
  };
  walk(root);
  return texts;
}

// Compares whole strings, so a changed space or punctuation mark fails. A text in the layout that
// is not in the list does not fail the test.
TEST_F(LayoutTest, TextsAreThoseOfTheLayouts) {
  auto window = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(window);
  std::set<std::u16string> texts = AllTexts(window->root());
  for (const char16_t* text : {u"羞耻的桌面play",
                               u"欢迎打开新世界的大门",
                               u"请选择需要安装组件",
                               u"立刻安装",
                               u"我已阅读",
                               u"使用许可",
                               u"设为开机启动",
                               u"安装到:",
                               u"选择资源存放目录",
                               u"壁纸路径",
                               u"游戏路径",
                               u"文件较大  建议各位老司机不要存在C盘",
                               u"下一步",
                               u"壁纸商店 海量资源下载",
                               u"独家内嵌壁纸商店 收录海量资源",
                               u"ACG、游戏、MMD....只有你想要的",
                               u"0%",
                               u"安装即将开始...",
                               u"V2.0.0.0",
                               u"立即体验"}) {
    // The failing text is streamed as UTF-8 so that the message can be read.
    EXPECT_TRUE(texts.count(text)) << platform::ToUtf8(text);
  }
  EXPECT_TRUE(window->FindByName("text_choose_res_directory_warning")->text().empty());
  EXPECT_TRUE(window->FindById(1000)->text().empty());

  // The terms link keeps its path; the origin is the installer's, the deployment's host.
  Link* link = nullptr;
  // The walk does not stop at a hit, so with several links in the tree the last one in tree order
  // would be checked.
  std::function<void(Element&)> find = [&](Element& e) {
    if (auto* l = dynamic_cast<Link*>(&e)) link = l;
    for (auto& child : e.children()) find(*child);
  };
  find(window->root());
  ASSERT_TRUE(link);
  // The attribute stays a path without a host, while Url() puts an origin in front of it. The two
  // lines below check the scheme and the ending, which leaves the name of the host itself open.
  EXPECT_EQ(link->href(), "/templates/protocol.html");
  EXPECT_TRUE(link->Url().starts_with("https://")) << link->Url();
  EXPECT_TRUE(link->Url().ends_with(".example/templates/protocol.html")) << link->Url();
}

TEST_F(LayoutTest, TablesOfTheUiDefinition) {
  EXPECT_EQ(context_->default_font().face, "宋体");
  EXPECT_EQ(context_->default_font().size, 15);
  EXPECT_EQ(context_->FindString("title"), "奇乐奇乐安装");
  EXPECT_EQ(context_->FindString("ver"), "1.0");
  EXPECT_EQ(context_->FindColor("red"), (Color{255, 0, 0, 255}));
  EXPECT_EQ(context_->FindColor("gray"), (Color{0x80, 0x80, 0x80, 255}));
  const StyleClass* link = context_->FindStyle("cls_btn_weblink");
  ASSERT_TRUE(link);
  // A style class is a list of name and value pairs. The search needs the exact pair, so the value
  // has to be kept as one unparsed text, with its comma and colons.
  EXPECT_NE(std::find(link->begin(), link->end(),
                      std::pair<std::string, std::string>("fontHover", "underline:1,italic:1")),
            link->end());
  ASSERT_TRUE(context_->FindStyle("normalbtn"));

  // The skin table against the list of images: a skin for each image (the scroll bar's is
  // named otherwise: it draws by parts), each other one of the image's name cutting it into
  // its frames; and one skin without an image.
  EXPECT_EQ(context_->skin_count(), std::size(kUiImages) + 1);
  // The name and the frame count of each image drive the checks, so a new image without a matching
  // skin fails here without any change to the test.
  for (const UiImage& image : kUiImages) {
    SCOPED_TRACE(image.name);
    Skin* skin = context_->FindSkin(image.name);
    if (!skin) {
      // Only this one image may lack a skin of its own name. For any other name the comparison
      // fails, and the trace names the image.
      EXPECT_EQ(std::string(image.name), "png_scorll_png");
      continue;
    }
    EXPECT_EQ(skin->frame_count(), image.frames);
    // The frames lie side by side in one strip, so a frame has the full height and the width
    // divided by the number of frames.
    EXPECT_EQ(skin->frame_size(), (Size{image.width / image.frames, image.height}));
  }
  // The last frame of the widest strip lies beyond what one cairo surface may hold.
  auto* request = dynamic_cast<ImageSkin*>(context_->FindSkin("png_animate_request_png"));
  // Frames are counted from 0 and each is 340 wide, so frame 114 starts at 114 * 340 = 38760. That
  // is past 32767, the widest image surface cairo takes, so the strip cannot be held as a single
  // surface.
  EXPECT_EQ(request->FrameRect(114), Rect::FromXywh(38760, 0, 340, 420));
  // The skin without an image exists and draws nothing.
  Skin* update = context_->FindSkin("png_update_png");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->frame_size(), Size{});
}

TEST_F(LayoutTest, NamedIdTable) {
  auto ids = InstallerNamedIds();
  // A fixed count makes an added or dropped entry show up even when the table stays sorted.
  EXPECT_EQ(ids.size(), 53u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(),
                             [](const NamedId& a, const NamedId& b) { return a.first < b.first; }));
  auto window = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(window);
  struct Case {
    // Identifier 0 is a real one and must find tab0. That is why an element without an identifier
    // reports nullopt, as checked at the end, and not 0.
    int id;
    const char* name;
  } cases[] = {{10086, "tab_main"},
               {10088, "tab_config"},
               {1003, "check_read_info"},
               {1006, "check_first_boot"},
               {65536, "root"},
               {65543, "btn_min"},
               {65555, "progress"},
               {0, "tab0"},
               {22, "tab22"},
               {1004, "next1"}};
  for (const Case& c : cases) {
    Element* e = window->FindById(c.id);
    ASSERT_TRUE(e) << c.id;
    EXPECT_EQ(e->name(), c.name) << c.id;
  }
  // Names without an entry have no identifier.
  EXPECT_EQ(window->FindByName("edit_bizhidir")->id(), std::nullopt);
}

// Broken layouts, each in a file of its own over the real resources.
class BrokenLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so the body may rely on context_
    // being set.
    if (!HaveArtwork()) GTEST_SKIP() << "the build has no UI artwork (tools/artwork)";
    dir_ = kivelo::test::MakeScratchDir("broken_layouts");
    std::filesystem::create_directories(dir_ + "/layout");
    // The context is made before the test writes its layouts, so the provider has to find files
    // that appear in the directory later.
    context_ = MakeInstallerContext({dir_});
    ASSERT_TRUE(context_);
  }
  void Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a later Load reads it. An existing file of the same name is replaced.
    std::ofstream(dir_ + "/layout/" + name + ".xml") << text;
  }
  std::string dir_;
  std::unique_ptr<UiContext> context_;
};

TEST_F(BrokenLayoutTest, EachFaultIsNamedWithFileAndLine) {
  const std::string head = "<SOUI width=\"100\" height=\"100\">\n<root>\n";
  const std::string tail = "</root>\n</SOUI>\n";
  struct Case {
    const char* name;
    std::string text;
    // A part of the expected message. Rows with a path and a line number check the place of the
    // fault too, while the others check only its description.
    const char* message;
  } cases[] = {
      {"not_xml", "<SOUI width=\"1\"><root>", "layout/not_xml.xml:1: "},
      {"unknown_skin", head + "<img pos=\"0,0\" size=\"1,1\" skin=\"nope\"/>\n" + tail,
       "layout/unknown_skin.xml:3: <img>: skin=\"nope\": unknown skin \"nope\""},
      {"unknown_element", head + "<blink/>\n" + tail,
       "layout/unknown_element.xml:3: unknown element <blink>"},
      {"unknown_attribute", head + "<text colour=\"#fff\"/>\n" + tail,
       "unknown attribute \"colour\""},
      {"bad_pos", head + "<text name=\"t\" pos=\"1,2,3\"/>\n" + tail,
       "layout/bad_pos.xml:3: <text name=\"t\">: pos=\"1,2,3\""},
      {"bad_colour", head + "<text colorText=\"white\"/>\n" + tail, "colorText=\"white\""},
      {"missing_include", head + "<include src=\"layout:page_none\"/>\n" + tail,
       "layout \"layout:page_none\" is missing"},
      {"self_include", head + "<include src=\"layout:loop\"/>\n" + tail, "includes nest too deep"},
      {"include_root", head + "<include src=\"layout:wrong_root\"/>\n" + tail,
       "an included layout's root must be <include>"},
      {"not_soui", "<window/>", "a window layout's root must be <SOUI>"},
      {"no_size", "<SOUI><root/></SOUI>", "needs a width and a height"},
      {"no_root", "<SOUI width=\"1\" height=\"1\"/>", "needs a <root> element"},
      {"unknown_class", head + "<button class=\"fancy\"/>\n" + tail,
       "unknown style class \"fancy\""},
      {"unknown_window_attribute", "<SOUI width=\"1\" height=\"1\" shape=\"round\"><root/></SOUI>",
       "unknown window attribute \"shape\""},
      {"bad_window_width", "<SOUI width=\"wide\" height=\"1\"><root/></SOUI>",
       "width=\"wide\": width must be a positive number"},
      {"template_outside_list", head + "<template/>\n" + tail, "<template> outside a listview"},
  };
  // This layout includes itself. Loading must end with an error at a nesting limit instead of
  // recursing without end.
  Write("loop", "<include><include src=\"layout:loop\"/></include>");
  // Well formed XML with the wrong root, so the fault comes from the rule for included layouts and
  // not from the parser.
  Write("wrong_root", "<page/>");
  for (const Case& c : cases) Write(c.name, c.text);
  for (const Case& c : cases) {
    std::string error;
    // The name "layout:bad_pos" leads to layout/bad_pos.xml in the scratch directory, so the name
    // of a case serves as file name and as resource name.
    auto window = UiWindow::Load(*context_, std::string("layout:") + c.name, &error);
    EXPECT_FALSE(window) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(UiWindow::Load(*context_, "layout:none_at_all", &error));
  // Here the whole message is compared. No file was read, so there is no file and line in front of
  // it.
  EXPECT_EQ(error, "layout \"layout:none_at_all\" is missing");
  // The resource type is checked as well: a name with the prefix png is refused as a layout.
  EXPECT_FALSE(UiWindow::Load(*context_, "png:png_main_bk_png", &error));
  EXPECT_NE(error.find("is not a layout name"), std::string::npos);
}

// A plain test without the fixture, because it needs no artwork: the context is built from nothing
// but the scratch directory.
TEST(UiContextTest, BrokenDefinitionsAreNamed) {
  std::string dir = kivelo::test::MakeScratchDir("broken_uidef");
  std::filesystem::create_directories(dir + "/uidef");
  std::filesystem::create_directories(dir + "/values");
  struct Case {
    const char* uidef;
    // Written to values/skins.xml whatever it holds. The colour case puts a <color> table there
    // and reads it through its own src, and the cases with an empty text never refer to the file.
    const char* skins;
    const char* message;
  } cases[] = {
      {"<UIDEF><skin src=\"values:skins\"/></UIDEF>", "<skin><circle name=\"a\"/></skin>",
       "values/skins.xml:1: unknown skin kind <circle>"},
      {"<UIDEF><skin src=\"values:skins\"/></UIDEF>",
       "<skin><imglist name=\"a\" states=\"many\"/></skin>", "states=\"many\""},
      {"<UIDEF><skin src=\"values:gone\"/></UIDEF>", "", "resource \"values:gone\" is missing"},
      {"<UIDEF><sound/></UIDEF>", "", "unknown UI definition entry <sound>"},
      {"<UIDEF><color src=\"values:skins\"/></UIDEF>", "<color><c value=\"#12\"/></color>",
       "bad colour \"#12\""},
  };
  for (const Case& c : cases) {
    // Each round overwrites the same two files and builds a new provider and context, so nothing
    // read in an earlier round can carry over.
    std::ofstream(dir + "/uidef/test.xml") << c.uidef;
    std::ofstream(dir + "/values/skins.xml") << c.skins;
    UiContext::Options options;
    options.uidef = "uidef:test";
    // The definitions in the table name no fonts, so the aliases are emptied.
    options.font_aliases.clear();
    std::string error;
    auto context = UiContext::Create(
        std::make_shared<DirectoryResourceProvider>(std::vector<std::string>{dir}), options,
        &error);
    EXPECT_FALSE(context) << c.message;
    // Checked apart from the null result, since a context refused for some other reason would pass
    // the line above. The streamed error shows what was really reported.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kivelo::toolkit::test
