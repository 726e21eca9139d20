// The message box's logic on its real layout and resources, headless: pages by mode, the
// message's place, and the result of each button or of closing it otherwise.
#include "ui/msg_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/tab_ctrl.h"
#include "toolkit/ui_window.h"
#include "ui/installer_ui_context.h"

namespace kivelo {
namespace {

using toolkit::Element;
using toolkit::UiWindow;

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context_ = CreateInstallerUiContext(&error);
    ASSERT_TRUE(context_) << error;
    window_ = UiWindow::Load(*context_, "LAYOUT:xml_messagebox", &error);
    ASSERT_TRUE(window_) << error;
  }

  // A press and release in the middle of the named element, as the pointer would do it.
  void Click(const char* name) {
    Element* element = window_->FindByName(name);
    ASSERT_NE(element, nullptr) << name;
    ASSERT_TRUE(element->IsVisibleInTree()) << name;
    const auto& r = element->rect();
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ASSERT_EQ(window_->HitTest(x, y), element) << name << " is covered";
    window_->OnMouseDown(x, y);
    window_->OnMouseUp(x, y);
  }

  int Page(const char* tab) { return window_->FindByName<toolkit::TabCtrl>(tab)->cur_sel(); }

  std::unique_ptr<toolkit::UiContext> context_;
  std::unique_ptr<UiWindow> window_;
};

TEST_F(MsgBoxTest, ButtonsKeysAndTheirResults) {
  using toolkit::Key;
  struct Case {
    int mode;
    const char* button;     // null: no click
    std::vector<Key> keys;  // then these keys
    int result;
    int ended;
  } cases[] = {
      {kMsgBoxNotice, "page_ok_btn_ok", {}, 1, 1},
      {kMsgBoxNotice, nullptr, {}, 1, 0},
      {kMsgBoxQuestion, "page_okcancle_btn_ok", {}, 1, 1},
      {kMsgBoxQuestion, "page_okcancle_btn_cancle", {}, 0, 1},
      {kMsgBoxQuestion, nullptr, {}, 0, 0},
      // Enter confirms; Esc closes keeping the initial result; Tab reaches "退出" first.
      {kMsgBoxNotice, nullptr, {Key::kReturn}, 1, 1},
      {kMsgBoxNotice, nullptr, {Key::kEscape}, 1, 1},
      {kMsgBoxQuestion, nullptr, {Key::kReturn}, 1, 1},
      {kMsgBoxQuestion, nullptr, {Key::kEscape}, 0, 1},
      {kMsgBoxQuestion, nullptr, {Key::kTab, Key::kSpace}, 0, 1},
      {kMsgBoxQuestion, nullptr, {Key::kTab, Key::kTab, Key::kReturn}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + (c.button ? c.button : "") + " " +
                 std::to_string(c.keys.size()) + " keys");
    SetUp();
    CMsgBox box(nullptr, u"提示", u"下载文件出错，需要重试吗？", c.mode);
    int ended = 0;
    box.Attach(*window_, [&] { ++ended; });
    if (c.button) Click(c.button);
    for (Key key : c.keys) window_->OnKey(key);
    EXPECT_EQ(box.result(), c.result);
    EXPECT_EQ(ended, c.ended);
  }
}

TEST_F(MsgBoxTest, ModePicksPagesAndPlacesTheMessage) {
  {
    CMsgBox box(nullptr, u"提示", u"安装程序已经启动！", kMsgBoxNotice);
    box.Attach(*window_, [] {});
    EXPECT_EQ(Page("showSwitch"), 0);
    EXPECT_EQ(Page("btnSwitch"), 0);
    EXPECT_EQ(window_->FindByName("page_ok_msgtext")->text(), u"安装程序已经启动！");
    EXPECT_TRUE(window_->FindByName("page_ok_btn_ok")->IsVisibleInTree());
    EXPECT_FALSE(window_->FindByName("page_okcancle_btn_ok")->IsVisibleInTree());
    EXPECT_FALSE(window_->FindByName("msgicon")->IsVisibleInTree());
  }
  SetUp();
  {
    CMsgBox box(nullptr, u"提示", u"正在安装中，确定要退出吗？", kMsgBoxQuestion);
    box.Attach(*window_, [] {});
    EXPECT_EQ(Page("showSwitch"), 1);
    EXPECT_EQ(Page("btnSwitch"), 1);
    EXPECT_EQ(window_->FindByName("page_okcancle_msgtext")->text(), u"正在安装中，确定要退出吗？");
    EXPECT_TRUE(window_->FindByName("msgicon")->IsVisibleInTree());
    // "退出" on the left, "继续安装" on the right.
    EXPECT_LT(window_->FindByName("page_okcancle_btn_cancle")->rect().left,
              window_->FindByName("page_okcancle_btn_ok")->rect().left);
    EXPECT_FALSE(window_->FindByName("page_ok_btn_ok")->IsVisibleInTree());
    // The title is kept, not shown.
    EXPECT_EQ(box.title(), u"提示");
    EXPECT_NE(window_->FindByName("page_ok_msgtext")->text(), u"提示");
  }
  SetUp();
  {
    // An unknown mode leaves the layout as it is: both switches on their first page.
    CMsgBox box(nullptr, u"提示", u"?", 7);
    box.Attach(*window_, [] {});
    EXPECT_EQ(Page("showSwitch"), 0);
    EXPECT_EQ(window_->FindByName("page_ok_msgtext")->text(), u"");
    EXPECT_EQ(box.result(), 0);
  }
}

}  // namespace
}  // namespace kivelo
