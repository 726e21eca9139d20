// The window as a screen reader is given it, headless: each control's role and name on every
// page, the tree without its containers, states that follow pages, focus, ticks and enabling,
// actions that click only what a user could, list rows carrying their box, and the changes a
// reader is told of.
#include "toolkit/accessible.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf.h"
#include "tests/toolkit/tick_adapter.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/list_view.h"
#include "toolkit/tab_ctrl.h"

namespace kivelo::toolkit::test {
namespace {

using R = AccessibleRole;

// Every exposed element below `root`, depth first, with the parent each was listed under.
void Walk(Element& root, std::vector<std::pair<Element*, Element*>>* out) {
  for (Element* child : AccessibleChildrenOf(root)) {
    out->push_back({child, &root});
    Walk(*child, out);
  }
}

std::vector<Element*> Exposed(Element& root) {
  std::vector<std::pair<Element*, Element*>> all;
  Walk(root, &all);
  std::vector<Element*> out;
  for (auto& [element, parent] : all) out.push_back(element);
  return out;
}

// The shown exposed element of `role` named `name`; null when none.
Element* FindShown(Element& root, AccessibleRole role, const std::u16string& name) {
  for (Element* e : Exposed(root)) {
    if (AccessibleRoleOf(*e) == role && AccessibleNameOf(*e) == name &&
        (AccessibleStatesOf(*e) & kAccessibleShowing))
      return e;
  }
  return nullptr;
}

class AccessibleTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (SetUpStopped()) return;
    ASSERT_NO_FATAL_FAILURE(StopPageSlides());
    window_->SetAccessibilityObserver([this](Element& e, AccessibleChange change) {
      heard_.push_back({&e, change});
    });
  }
  void ShowPage(int index) {
    ASSERT_TRUE(window_->FindByName<TabCtrl>("tab_main")->SetCurSel(index));
  }
  bool Heard(Element* element, AccessibleChange change) const {
    for (auto& [e, c] : heard_) {
      if (e == element && c == change) return true;
    }
    return false;
  }

  std::vector<std::pair<Element*, AccessibleChange>> heard_;
};

TEST_F(AccessibleTest, ControlsOfEveryPageHaveTheirRoleAndName) {
  const struct {
    const char* element;
    AccessibleRole role;
    std::u16string name;
  } cases[] = {
      {"btn_min", R::kPushButton, u"最小化"},  // picture buttons: named by the layout
      {"btn_close", R::kPushButton, u"关闭"},
      {"customize", R::kPushButton, u"自定义"},
      {"reback_tab11", R::kPushButton, u"收起"},
      {"select_dir_button", R::kPushButton, u"浏览"},
      {"btn_back", R::kPushButton, u"返回"},
      {"btn_next_to_choose_res_directory", R::kPushButton, u"立刻安装"},  // by their text
      {"next1", R::kPushButton, u"下一步"},
      {"btn_finished", R::kPushButton, u"立即体验"},
      {"check_read_info", R::kCheckBox, u"我已阅读"},
      {"download_listview", R::kList, u"安装组件"},
      {"edit_bizhidir", R::kEdit, u"壁纸路径"},  // its path is its text, not its name
      {"progress", R::kProgressBar, u"安装进度"},
      {"text_percent", R::kLabel, u"0%"},
      {"tab_main", R::kNone, u""},  // containers and decoration are left out
      {"tab11", R::kNone, u""},
      {"animate_install1", R::kNone, u""},
      {"icon_choose_install_directory_warning", R::kNone, u""},
  };
  for (const auto& c : cases) {
    Element* e = window_->FindByName(c.element);
    ASSERT_TRUE(e) << c.element;
    EXPECT_EQ(AccessibleRoleName(AccessibleRoleOf(*e)), AccessibleRoleName(c.role)) << c.element;
    if (c.role != R::kNone) {
      EXPECT_EQ(platform::ToUtf8(AccessibleNameOf(*e)), platform::ToUtf8(c.name)) << c.element;
    }
  }
  Element& root = window_->root();
  EXPECT_EQ(AccessibleRoleOf(root), R::kWindow);
  EXPECT_EQ(AccessibleNameOf(root), u"奇乐奇乐安装");
  ShowPage(1);
  EXPECT_TRUE(FindShown(root, R::kLink, u"使用许可"));

  // The edit's text is the whole path, where the field draws it cut in the middle.
  Element* field = window_->FindByName("edit_bizhidir");
  const std::u16string path = u"D:\\一个很长很长的文件夹名字\\又一个很长的文件夹\\KiveloResource";
  field->SetText(path);
  EXPECT_EQ(AccessibleTextOf(*field), path);
  EXPECT_TRUE(AccessibleStatesOf(*field) & kAccessibleReadOnly);

  auto* progress = window_->FindByName<Progress>("progress");
  progress->SetValue(42);
  ASSERT_TRUE(AccessibleValueOf(*progress));
  EXPECT_EQ(AccessibleValueOf(*progress)->value, 42);
  EXPECT_EQ(AccessibleValueOf(*progress)->max, 100);
  EXPECT_FALSE(AccessibleValueOf(*field));
}

TEST_F(AccessibleTest, TheTreeLiftsContainersAndReachesEveryControlOfBothWindows) {
  auto box = Load("LAYOUT:xml_messagebox");
  ASSERT_TRUE(box);
  EXPECT_EQ(AccessibleRoleOf(box->root()), R::kDialog);
  EXPECT_EQ(AccessibleNameOf(box->root()), u"提示");
  for (UiWindow* window : {window_.get(), box.get()}) {
    std::vector<std::pair<Element*, Element*>> all;
    Walk(window->root(), &all);
    std::set<Element*> seen;
    for (auto& [e, parent] : all) {
      seen.insert(e);
      EXPECT_NE(AccessibleRoleOf(*e), R::kNone) << e->name();
      EXPECT_EQ(AccessibleParentOf(*e), parent) << e->name();
      // Nothing a user can press is nameless (the picture buttons have theirs).
      if (AccessibleActionOf(*e) != AccessibleAction::kNone) {
        EXPECT_FALSE(AccessibleNameOf(*e).empty()) << window->attributes().name << " " << e->name();
      }
    }
    // Every control and every text of the layout is in the tree, whatever page it is on.
    std::vector<Element*> stack{&window->root()};
    while (!stack.empty()) {
      Element* e = stack.back();
      stack.pop_back();
      for (const auto& child : e->children()) stack.push_back(child.get());
      const bool control = e->AcceptsFocus() || dynamic_cast<Text*>(e) || dynamic_cast<Edit*>(e) ||
                           dynamic_cast<Progress*>(e);
      if (control && e != &window->root()) {
        EXPECT_TRUE(seen.count(e)) << e->name() << " " << e->tag();
      }
    }
  }
  // The box's buttons by the words painted on them.
  const std::pair<const char*, std::u16string> box_buttons[] = {
      {"page_ok_btn_ok", u"确定"},
      {"page_okcancle_btn_cancle", u"退出"},
      {"page_okcancle_btn_ok", u"继续安装"}};
  for (const auto& [name, words] : box_buttons)
    EXPECT_EQ(AccessibleNameOf(*box->FindByName(name)), words) << name;
}

TEST_F(AccessibleTest, StatesFollowPagesFocusTicksAndEnabling) {
  Element* install = window_->FindByName("btn_next_to_choose_res_directory");
  Element* next = window_->FindByName("next1");
  EXPECT_FALSE(AccessibleStatesOf(*install) & kAccessibleShowing);  // page 0 shows
  ShowPage(1);
  EXPECT_EQ(AccessibleStatesOf(*install),
            kAccessibleShowing | kAccessibleEnabled | kAccessibleFocusable);
  EXPECT_FALSE(AccessibleStatesOf(*next) & kAccessibleShowing);

  window_->OnKey(Key::kTab);  // the first stop: the minimise button
  Element* minimise = window_->FindByName("btn_min");
  EXPECT_TRUE(AccessibleStatesOf(*minimise) & kAccessibleFocused);
  EXPECT_TRUE(Heard(minimise, AccessibleChange::kState));
  window_->OnKey(Key::kTab);
  EXPECT_FALSE(AccessibleStatesOf(*minimise) & kAccessibleFocused);

  Element* read = window_->FindByName("check_read_info");
  EXPECT_EQ(AccessibleStatesOf(*read) & (kAccessibleCheckable | kAccessibleChecked),
            kAccessibleCheckable | kAccessibleChecked);
  read->SetChecked(false);
  EXPECT_FALSE(AccessibleStatesOf(*read) & kAccessibleChecked);
  install->SetEnabled(false);
  EXPECT_FALSE(AccessibleStatesOf(*install) & kAccessibleEnabled);
  EXPECT_TRUE(Heard(install, AccessibleChange::kState));
}

TEST_F(AccessibleTest, ActionsClickOnlyWhatAUserCouldClick) {
  std::vector<std::string> clicked;
  for (const char* name : {"btn_next_to_choose_res_directory", "next1", "check_first_boot"})
    window_->SubscribeCommand(name, [&](Element& e) { clicked.push_back(e.name()); });
  ShowPage(1);
  Element* install = window_->FindByName("btn_next_to_choose_res_directory");
  Element* boot = window_->FindByName("check_first_boot");
  EXPECT_EQ(AccessibleActionName(AccessibleActionOf(*install)), "press");
  EXPECT_EQ(AccessibleActionName(AccessibleActionOf(*boot)), "toggle");
  EXPECT_EQ(AccessibleActionOf(*window_->FindByName("text_percent")), AccessibleAction::kNone);

  EXPECT_TRUE(DoAccessibleAction(*install));
  EXPECT_TRUE(DoAccessibleAction(*boot));  // toggles, then reports the click
  EXPECT_FALSE(boot->checked());
  EXPECT_FALSE(DoAccessibleAction(*window_->FindByName("next1")));  // on a page not shown
  install->SetEnabled(false);
  EXPECT_FALSE(DoAccessibleAction(*install));
  EXPECT_FALSE(DoAccessibleAction(*window_->FindByName("text_percent")));
  EXPECT_EQ(clicked,
            (std::vector<std::string>{"btn_next_to_choose_res_directory", "check_first_boot"}));
}

TEST_F(AccessibleTest, ListRowsCarryTheirBoxSelectionAndTheKeysFocus) {
  ShowPage(1);
  auto* list = window_->FindByName<ListView>("download_listview");
  auto rows = Rows(30);
  rows[0].ticked = true;
  rows[1].locked = true;
  auto adapter = std::make_shared<TickAdapter>(rows);
  list->SetAdapter(adapter);
  EXPECT_TRUE(Heard(list, AccessibleChange::kChildren));

  std::vector<Element*> children = AccessibleChildrenOf(*list);
  ASSERT_EQ(children.size(), 4u);  // the rows in view
  Element* first = children[0];
  EXPECT_EQ(AccessibleRoleOf(*first), R::kListItem);
  EXPECT_EQ(AccessibleNameOf(*first), u"组件0");
  EXPECT_EQ(AccessibleParentOf(*first), list);
  // The row's box is not a control of its own (it takes no clicks): the row stands for it.
  for (Element* e : Exposed(*first)) EXPECT_NE(AccessibleRoleOf(*e), R::kCheckBox);
  Element* box = first->FindChildByName("checkbox");
  EXPECT_EQ(AccessibleNodeOf(*box), first);
  EXPECT_EQ(AccessibleStatesOf(*first) & (kAccessibleCheckable | kAccessibleChecked),
            kAccessibleCheckable | kAccessibleChecked);
  EXPECT_EQ(AccessibleActionOf(*first), AccessibleAction::kToggle);

  // The action is the row's click: it ticks (but not a locked row's) and selects.
  Element* third = children[2];
  EXPECT_TRUE(DoAccessibleAction(*third));
  EXPECT_TRUE(adapter->rows_[2].ticked);
  EXPECT_TRUE(AccessibleStatesOf(*third) & kAccessibleChecked);
  EXPECT_TRUE(AccessibleStatesOf(*third) & kAccessibleSelected);
  EXPECT_TRUE(DoAccessibleAction(*children[1]));
  EXPECT_FALSE(adapter->rows_[1].ticked);

  // The keys' row is the focused one while the list has the focus.
  window_->SetFocus(list);
  heard_.clear();
  window_->OnKey(Key::kDown);
  Element* focused = list->RowPanel(list->focused_row());
  ASSERT_TRUE(focused);
  EXPECT_TRUE(AccessibleStatesOf(*focused) & kAccessibleFocused);
  EXPECT_TRUE(Heard(focused, AccessibleChange::kState));
  for (Element* row : AccessibleChildrenOf(*list)) {
    if (row != focused) {
      EXPECT_FALSE(AccessibleStatesOf(*row) & kAccessibleFocused);
    }
  }

  // Scrolled: the rows in view change, and the reader is told.
  heard_.clear();
  list->SetScrollPos(list->max_scroll());
  EXPECT_TRUE(Heard(list, AccessibleChange::kChildren));
  EXPECT_EQ(AccessibleNameOf(*AccessibleChildrenOf(*list).back()), u"组件29");
}

TEST_F(AccessibleTest, TheObserverHearsNamesAndValues) {
  Element* percent = window_->FindByName("text_percent");
  auto* progress = window_->FindByName<Progress>("progress");
  percent->SetText(u"42%");
  progress->SetValue(42);
  EXPECT_TRUE(Heard(percent, AccessibleChange::kName));
  EXPECT_TRUE(Heard(progress, AccessibleChange::kValue));
  heard_.clear();
  progress->SetValue(42);  // no change, nothing told
  EXPECT_FALSE(Heard(progress, AccessibleChange::kValue));
}

}  // namespace
}  // namespace kivelo::toolkit::test
