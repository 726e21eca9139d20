// A message box run modally: its buttons end it, and the owner's messages keep arriving
// while it is open.
#include "toolkit/modal_dialog.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/message_window.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/tab_ctrl.h"

namespace kivelo::toolkit::test {
namespace {

using ModalDialogTest = InstallerUiTest;

// Clicks the centre of an element from the loop, as a host's button event would.
void ClickLater(UiWindow& window, const char* name) {
  struct Click {
    UiWindow* window;
    const char* name;
  };
  g_idle_add(
      [](gpointer data) {
        auto* click = static_cast<Click*>(data);
        const Rect& r = click->window->FindByName(click->name)->rect();
        click->window->OnMouseDown((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        click->window->OnMouseUp((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        delete click;
        return G_SOURCE_REMOVE;
      },
      new Click{&window, name});
}

TEST_F(ModalDialogTest, QuestionEndsByItsButtonsWhileTheOwnerKeepsWorking) {
  auto window = Load("LAYOUT:xml_messagebox");
  ASSERT_TRUE(window);
  for (const char* tab : {"showSwitch", "btnSwitch"})
    window->FindByName<TabCtrl>(tab)->SetCurSel(1);

  struct Case {
    const char* button;
    int result;
  } cases[] = {{"page_okcancle_btn_ok", 1}, {"page_okcancle_btn_cancle", 0}};
  for (const Case& c : cases) {
    ModalDialog dialog(*window);
    int result = -1;
    window->SubscribeCommand("page_okcancle_btn_ok", [&](Element&) {
      result = 1;
      dialog.EndDialog(1);
    });
    window->SubscribeCommand("page_okcancle_btn_cancle", [&](Element&) {
      result = 0;
      dialog.EndDialog(1);
    });
    // The owner's window gets its message during the dialog.
    int delivered = 0;
    platform::MessageWindow owner([&](platform::Message&) { ++delivered; });
    owner.Post(platform::WM_USER + 1);
    int shown = 0, hidden = 0;
    int code = dialog.Run(
        [&] {
          ++shown;
          ClickLater(*window, c.button);
        },
        [&] { ++hidden; });
    EXPECT_EQ(code, 1) << c.button;
    EXPECT_EQ(result, c.result) << c.button;
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(dialog.running());
  }
}

TEST_F(ModalDialogTest, EndedBeforeRunReturnsAtOnce) {
  auto window = Load("LAYOUT:xml_messagebox");
  ASSERT_TRUE(window);
  ModalDialog dialog(*window);
  dialog.EndDialog(2);
  dialog.EndDialog(3);  // the first code wins
  bool shown = false;
  EXPECT_EQ(dialog.Run([&] { shown = true; }), 2);
  EXPECT_FALSE(shown);
  // Ended from inside `show`: no loop is left waiting.
  ModalDialog second(*window);
  EXPECT_EQ(second.Run([&] { second.EndDialog(7); }), 7);
}

}  // namespace
}  // namespace kivelo::toolkit::test
