// The keyboard and the pointer's extras: the focus moving with Tab, Enter and Esc on the
// marked buttons, Space on a focused control, the focus ring, tooltips after the hover delay,
// the pointer looks cleared for a modal box, and read-only paths cut in the middle.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/tab_ctrl.h"

namespace kivelo::toolkit::test {
namespace {

class KeyboardTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (SetUpStopped()) return;
    ASSERT_NO_FATAL_FAILURE(StopPageSlides());
    for (const char* name :
         {"btn_min", "btn_close", "btn_next_to_choose_res_directory", "check_read_info",
          "check_first_boot", "customize", "next1", "btn_back", "btn_finished"}) {
      window_->SubscribeCommand(name, [this](Element& e) { clicked_.push_back(e.name()); });
    }
  }
  void ShowPage(const char* tab, int index) {
    ASSERT_TRUE(window_->FindByName<TabCtrl>(tab)->SetCurSel(index));
  }
  // Names of the focus chain (a link has none: its tag).
  std::vector<std::string> Chain() const {
    std::vector<std::string> names;
    for (Element* e : window_->FocusChain())
      names.push_back(e->name().empty() ? std::string(e->tag()) : e->name());
    return names;
  }
  std::string Focused() const {
    Element* e = window_->focused();
    return !e ? "" : e->name().empty() ? std::string(e->tag()) : e->name();
  }

  std::vector<std::string> clicked_;
};

TEST_F(KeyboardTest, TabWalksTheShownControlsInTreeOrderBothWays) {
  ShowPage("tab_main", 1);
  const std::vector<std::string> page = {
      "btn_min",         "btn_close", "download_listview", "btn_next_to_choose_res_directory",
      "check_read_info", "link",      "check_first_boot",  "customize"};
  EXPECT_EQ(Chain(), page);
  EXPECT_EQ(Focused(), "");
  std::vector<std::string> forward;
  for (size_t i = 0; i <= page.size(); ++i) {
    EXPECT_TRUE(window_->OnKey(Key::kTab));
    forward.push_back(Focused());
  }
  std::vector<std::string> expected = page;
  expected.push_back(page.front());  // round again
  EXPECT_EQ(forward, expected);
  EXPECT_TRUE(window_->OnKey(Key::kTab, /*shift=*/true));
  EXPECT_EQ(Focused(), page.back());

  // The focus on a control that goes with its page is gone; Tab starts again from the first.
  ShowPage("tab_config", 1);
  EXPECT_EQ(Focused(), "");
  EXPECT_EQ(Chain(), (std::vector<std::string>{"btn_min", "btn_close", "download_listview",
                                               "reback_tab11", "select_dir_button"}));
  window_->OnKey(Key::kTab, true);
  EXPECT_EQ(Focused(), "select_dir_button");
  // A disabled control is skipped.
  window_->FindByName("btn_close")->SetEnabled(false);
  EXPECT_EQ(Chain().size(), 4u);
  window_->FindByName("btn_close")->SetEnabled(true);

  // The other pages: what each offers to the keyboard.
  struct {
    int page;
    std::vector<std::string> chain;
  } pages[] = {
      {0, {"btn_min", "btn_close"}},
      {2,
       {"btn_min", "btn_close", "btn_back", "select_bizhidir_button", "select_gamedir_button",
        "next1"}},
      {3, {"btn_min", "btn_close"}},
      {4, {"btn_min", "btn_close", "btn_finished"}},
  };
  for (const auto& [index, chain] : pages) {
    ShowPage("tab_main", index);
    EXPECT_EQ(Chain(), chain) << "page " << index;
  }
}

TEST_F(KeyboardTest, EnterEscAndSpace) {
  ShowPage("tab_main", 1);
  // Nothing focused: Enter presses the page's default button, Esc the cancel one.
  EXPECT_TRUE(window_->OnKey(Key::kReturn));
  EXPECT_TRUE(window_->OnKey(Key::kEscape));
  EXPECT_EQ(clicked_, (std::vector<std::string>{"btn_next_to_choose_res_directory", "btn_close"}));
  clicked_.clear();

  // Space on a focused check box toggles it (its handler sees the new state); Enter there
  // still goes to the default button. On a focused button both keys press it.
  Element* read_info = window_->FindByName("check_read_info");
  window_->SetFocus(read_info);
  EXPECT_TRUE(window_->OnKey(Key::kSpace));
  EXPECT_FALSE(read_info->checked());
  EXPECT_TRUE(window_->OnKey(Key::kReturn));
  window_->SetFocus(window_->FindByName("customize"));
  EXPECT_TRUE(window_->OnKey(Key::kSpace));
  EXPECT_EQ(clicked_, (std::vector<std::string>{"check_read_info",
                                                "btn_next_to_choose_res_directory", "customize"}));
  clicked_.clear();

  // A disabled default button is not pressed; a hidden cancel button leaves Esc to the
  // window's handler, and without one Esc is not used.
  ShowPage("tab_config", 0);
  window_->SetFocus(nullptr);
  window_->FindByName("btn_next_to_choose_res_directory")->SetEnabled(false);
  EXPECT_FALSE(window_->OnKey(Key::kReturn));
  window_->FindByName("btn_close")->SetVisible(false);
  EXPECT_FALSE(window_->OnKey(Key::kEscape));
  int escaped = 0;
  window_->SetEscapeHandler([&] { ++escaped; });
  EXPECT_TRUE(window_->OnKey(Key::kEscape));
  EXPECT_EQ(escaped, 1);
  EXPECT_TRUE(clicked_.empty());

  // Each page's default button is the one its Enter presses.
  for (auto [page, button] : {std::pair{2, "next1"}, std::pair{4, "btn_finished"}}) {
    ShowPage("tab_main", page);
    clicked_.clear();
    EXPECT_TRUE(window_->OnKey(Key::kReturn));
    EXPECT_EQ(clicked_, std::vector<std::string>{button}) << "page " << page;
  }
}

TEST_F(KeyboardTest, FocusRingIsDrawnRoundTheFocusedControlOnly) {
  ShowPage("tab_main", 4);
  Element* button = window_->FindByName("btn_finished");
  Bitmap before = window_->RenderToBitmap();
  window_->SetFocus(button);
  Bitmap after = window_->RenderToBitmap();
  const Rect& r = button->rect();
  int ring = 0, elsewhere = 0;
  for (int y = 0; y < window_->size().height; ++y) {
    for (int x = 0; x < window_->size().width; ++x) {
      Pixel a = PixelAt(before, x, y), b = PixelAt(after, x, y);
      if (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) continue;
      bool on_edge =
          r.Contains(x, y) && (x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1);
      ++(on_edge ? ring : elsewhere);
    }
  }
  EXPECT_GT(ring, r.width());  // dots all round
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(KeyboardTest, TooltipShowsAfterTheHoverDelayAndHidesWhenThePointerLeaves) {
  ShowPage("tab_main", 1);
  ShowPage("tab_config", 1);
  auto* edit = window_->FindById<Edit>(1000);
  ASSERT_TRUE(edit);
  edit->SetTooltip(u"C:\\users\\root\\AppData\\Roaming\\Kivelo");
  std::vector<std::u16string> shown;
  window_->SetTooltipHandler([&](const std::u16string& text) { shown.push_back(text); });

  const Rect& r = edit->rect();
  const auto start = std::chrono::steady_clock::now();
  window_->OnMouseMove(r.left + 5, r.top + 5);
  window_->OnMouseMove(r.left + 20, r.top + 8);  // moving over the same element keeps the delay
  ASSERT_TRUE(RunLoopUntil([&] { return !shown.empty(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(UiWindow::kTooltipDelayMs));
  EXPECT_EQ(shown, std::vector<std::u16string>{edit->tooltip()});

  window_->OnMouseMove(5, 200);  // off it: hidden at once
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back(), u"");
  // A press before the delay is up shows none.
  window_->OnMouseMove(r.left + 5, r.top + 5);
  window_->OnMouseDown(r.left + 5, r.top + 5);
  window_->OnMouseUp(r.left + 5, r.top + 5);
  RunLoopUntil([] { return false; }, UiWindow::kTooltipDelayMs + 200);
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(KeyboardTest, ResetPointerStateClearsHoverAndPressedLooks) {
  Element* close = window_->FindByName("btn_close");
  const Rect& r = close->rect();
  window_->OnMouseMove(r.left + 5, r.top + 5);
  EXPECT_EQ(window_->cursor(), "hand");  // buttons, like links
  window_->OnMouseDown(r.left + 5, r.top + 5);
  ASSERT_TRUE(close->state() & (kStateHover | kStatePushDown));
  std::vector<Rect> redrawn;
  window_->SetRedrawHandler([&](const Rect& rect) { redrawn.push_back(rect); });
  window_->ResetPointerState();
  EXPECT_FALSE(close->state() & (kStateHover | kStatePushDown));
  EXPECT_EQ(window_->hovered(), nullptr);
  EXPECT_EQ(window_->pressed(), nullptr);
  EXPECT_EQ(window_->cursor(), "");
  ASSERT_FALSE(redrawn.empty());
  EXPECT_EQ(redrawn.back(), r);
  // The release that never came (the box had the pointer) clicks nothing.
  window_->OnMouseUp(r.left + 5, r.top + 5);
  EXPECT_TRUE(clicked_.empty());
}

// Two paths that differ only in their last folder: cut at the end they would look the same.
TEST_F(KeyboardTest, ReadOnlyPathsAreCutInTheMiddleSoTheFolderStaysVisible) {
  ShowPage("tab_main", 1);
  ShowPage("tab_config", 1);
  auto* edit = window_->FindById<Edit>(1000);
  ASSERT_TRUE(edit);
  const std::u16string base = u"C:\\users\\root\\AppData\\Roaming\\Programs\\Some Vendor\\";
  auto render = [&](const std::u16string& folder) {
    edit->SetText(base + folder);
    return window_->RenderToBitmap();
  };
  Bitmap a = render(u"Kivelo"), b = render(u"Other");
  const Rect& r = edit->rect();
  auto differs = [&](int from, int to) {
    for (int x = from; x < to; ++x) {
      for (int y = r.top; y < r.bottom; ++y) {
        Pixel p = PixelAt(a, x, y), q = PixelAt(b, x, y);
        if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return true;
      }
    }
    return false;
  };
  const int mid = (r.left + r.right) / 2;
  EXPECT_FALSE(differs(r.left, mid - 20));  // the same beginning
  EXPECT_TRUE(differs(mid, r.right));       // the end is what is shown differently
}

}  // namespace
}  // namespace kivelo::toolkit::test
