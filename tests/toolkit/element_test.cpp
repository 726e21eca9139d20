// The element API the pages use: state and its events, clicks by name, hover and pressed
// states, the caption drag, links, tab slides, animations and the progress bar; what a bad
// attribute value is told.
#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/animate_image.h"
#include "toolkit/controls.h"
#include "toolkit/layout_loader.h"
#include "toolkit/list_view.h"
#include "toolkit/tab_ctrl.h"

namespace kivelo::toolkit::test {
namespace {

// Drives the main window the fixture builds by calling its mouse methods directly, while handlers
// record what they receive in local variables for the checks that follow. Most checks on controls
// show the right page first, since a hidden or sliding page cannot be clicked. Behaviour that
// takes time, such as tab slides and animations, advances only while RunLoopUntil runs the loop,
// so those tests wait on a condition instead of reading the result at once. AttributeTest, at the
// end, needs no window: it makes single elements from the fixture's context and sets attributes on
// them.
class ElementTest : public MainWindowTest {
 protected:
  // Shows a page of tab_main at once.
  void ShowPage(int index) {
    // With zero steps SetCurSel finishes the switch before it returns. With a slide still running,
    // HitTest would find nothing on the page and a following Click would miss. The setting stays
    // on the tab for the rest of the test, so the slide test does not use this helper. A failed
    // ASSERT here leaves only ShowPage, not the test that called it.
    auto* tab = window_->FindByName<TabCtrl>("tab_main");
    ASSERT_EQ(tab->SetAttribute("animateSteps", "0"), AttrResult::kOk);
    ASSERT_TRUE(tab->SetCurSel(index));
  }
  // Integer midpoint in window coordinates, the same ones the mouse methods take. It reads the
  // current rect, so call it after whatever moves or resizes the element.
  static Point Centre(Element* e) {
    return {(e->rect().left + e->rect().right) / 2, (e->rect().top + e->rect().bottom) / 2};
  }
  // Presses and releases at one point, taken before the press, so a handler that moves the element
  // cannot turn the click into a release outside it. The result is that of OnMouseUp.
  bool Click(Element* e) {
    Point p = Centre(e);
    window_->OnMouseDown(p.x, p.y);
    return window_->OnMouseUp(p.x, p.y);
  }
};

TEST_F(ElementTest, StateChangesFireEventsUnlessMuted) {
  Element* button = window_->FindByName("btn_next_to_choose_res_directory");
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  // The event carries the state before and after the change, so a handler can tell which bit
  // flipped without keeping its own copy.
  auto record = [&](Event& e) { seen.emplace_back(e.old_state, e.new_state); };
  EXPECT_TRUE(button->Subscribe(EventKind::kStateChanged, this, record));
  // One handler per key: a second subscription with the same key is ignored.
  EXPECT_FALSE(button->Subscribe(EventKind::kStateChanged, this, record));

  button->SetEnabled(false);
  button->SetEnabled(false);  // no change, no event
  // Muting holds back the event, not the change: the button is enabled here unseen, which is why
  // enabled() holds below although no recorded event says so.
  button->MuteEvents(true);
  button->SetEnabled(true);
  button->MuteEvents(false);
  button->SetChecked(true);
  // Two events remain from the five calls: the first disabling and the final check. The size is
  // asserted because the next lines index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second & kStateDisabled, kStateDisabled);
  EXPECT_EQ(seen[1].second & kStateCheck, kStateCheck);
  EXPECT_TRUE(button->enabled());

  button->Unsubscribe(EventKind::kStateChanged, this);
  // A real change of state, so the count staying at two shows that the handler is gone.
  button->SetChecked(false);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ElementTest, VisibilityReachesDescendantsAndTheListSeesItsPageShown) {
  auto* list = window_->FindByName<ListView>("download_listview");
  ASSERT_TRUE(list);
  // IsVisibleInTree takes the ancestors into account, while visible() is the element's own flag.
  // The list is marked visible but sits on a page that is not.
  EXPECT_FALSE(list->IsVisibleInTree());  // page 1 is not shown yet
  EXPECT_TRUE(list->visible());
  std::vector<uint32_t> old_states;
  list->Subscribe(EventKind::kStateChanged, this,
                  [&](Event& e) { old_states.push_back(e.old_state); });
  ShowPage(1);
  EXPECT_TRUE(list->IsVisibleInTree());
  // Exactly one event arrives although nobody touched the list itself: showing the page changes
  // the state of what it holds. The invisible bit in the old state therefore follows the tree, not
  // the list's own flag.
  ASSERT_EQ(old_states.size(), 1u);
  EXPECT_TRUE(old_states[0] & kStateInvisible);  // "has just been made visible"

  // Hiding an element hides what it holds; showing it again restores only what was shown.
  Element* tab_config = window_->FindByName("tab_config");
  Element* button = window_->FindByName("btn_next_to_choose_res_directory");
  // Its page stays hidden by the tab control, so showing tab_config again must not bring it back
  // along with the button.
  Element* panel_edit = window_->FindById(1000);  // on tab22, not the current page
  tab_config->SetVisible(false);
  EXPECT_FALSE(button->IsVisibleInTree());
  tab_config->SetVisible(true);
  EXPECT_TRUE(button->IsVisibleInTree());
  EXPECT_FALSE(panel_edit->IsVisibleInTree());
}

TEST_F(ElementTest, ClicksAreRoutedByNameAfterTheElementsOwnHandlers) {
  ShowPage(1);
  std::vector<std::string> clicked;
  window_->SubscribeCommand("btn_next_to_choose_res_directory",
                            [&](Element& e) { clicked.push_back(e.name()); });
  // The general handler receives only clicks that no named subscription takes. The first click is
  // thus recorded once, without "other:", and the click on customize once, with it.
  window_->SetCommandHandler([&](Element& e) { clicked.push_back("other:" + e.name()); });
  Element* button = window_->FindByName("btn_next_to_choose_res_directory");
  Click(button);
  Click(window_->FindByName("customize"));
  EXPECT_EQ(clicked,
            (std::vector<std::string>{"btn_next_to_choose_res_directory", "other:customize"}));

  // Pressed inside, released outside: no click. Disabled: no click.
  clicked.clear();
  Point p = Centre(button);
  window_->OnMouseDown(p.x, p.y);
  EXPECT_TRUE(button->state() & kStatePushDown);
  // Leaving the button drops its pushed look at once, before the release decides that there was no
  // click.
  window_->OnMouseMove(5, 5);
  EXPECT_FALSE(button->state() & kStatePushDown);
  window_->OnMouseUp(5, 5);
  button->SetEnabled(false);
  Click(button);
  EXPECT_TRUE(clicked.empty());

  // An element's own handler that marks the event handled keeps it from the window.
  button->SetEnabled(true);
  // The element's own handler runs before the window's routing, so setting handled here stops both
  // the named subscription and the general handler.
  button->Subscribe(EventKind::kCommand, this, [](Event& e) { e.handled = true; });
  Click(button);
  EXPECT_TRUE(clicked.empty());
}

TEST_F(ElementTest, CheckBoxTogglesBeforeItsHandlerRuns) {
  ShowPage(1);
  auto* check = window_->FindByName("check_read_info");
  ASSERT_TRUE(check->checked());
  // The box starts checked, so the first click must show the handler false and the second true. A
  // handler run before the toggle would record the reverse.
  std::vector<bool> states;
  window_->SubscribeCommand("check_read_info", [&](Element& e) { states.push_back(e.checked()); });
  Click(check);
  Click(check);
  EXPECT_EQ(states, (std::vector<bool>{false, true}));
}

TEST_F(ElementTest, HoverAndRedrawReports) {
  ShowPage(1);
  std::vector<Rect> redrawn;
  window_->SetRedrawHandler([&](const Rect& r) { redrawn.push_back(r); });
  Element* button = window_->FindByName("btn_next_to_choose_res_directory");
  Point p = Centre(button);
  // OnMouseMove returns true when the move changed something. Entering the button does, and the
  // last area reported for redrawing is exactly the button's rectangle.
  EXPECT_TRUE(window_->OnMouseMove(p.x, p.y));
  EXPECT_TRUE(button->state() & kStateHover);
  EXPECT_EQ(window_->hovered(), button);
  ASSERT_FALSE(redrawn.empty());
  EXPECT_EQ(redrawn.back(), button->rect());
  EXPECT_FALSE(window_->OnMouseMove(p.x + 1, p.y));  // nothing changed
  // Hidden under the mouse (a page slides away): it shows no hover when it comes back.
  window_->FindByName("tab_config")->SetVisible(false);
  window_->FindByName("tab_config")->SetVisible(true);
  EXPECT_FALSE(button->state() & kStateHover);
  // The same point as before, yet the move counts as a change, because hiding the page cleared the
  // hover state.
  EXPECT_TRUE(window_->OnMouseMove(p.x, p.y));
  EXPECT_TRUE(button->state() & kStateHover);
  EXPECT_TRUE(window_->OnMouseLeave());
  EXPECT_FALSE(button->state() & kStateHover);
  // Text is not a mouse target: the hit goes to nothing there.
  Element* text_percent = window_->FindByName("text_percent");
  EXPECT_EQ(window_->HitTest(Centre(text_percent).x, Centre(text_percent).y), nullptr);
}

TEST_F(ElementTest, CaptionPressAsksTheHostToMoveTheWindow) {
  std::vector<Point> drags;
  window_->SetCaptionDragHandler([&](Point p) { drags.push_back(p); });
  window_->OnMouseDown(150, 15);
  window_->OnMouseUp(150, 15);
  int minimised = 0;
  window_->SubscribeCommand("btn_min", [&](Element&) { ++minimised; });
  Click(window_->FindByName("btn_min"));
  // Only the press on the bare caption asks for a drag. The later press on btn_min goes to the
  // button, so the list still holds the single point (150, 15).
  EXPECT_EQ(drags, (std::vector<Point>{{150, 15}}));
  EXPECT_EQ(minimised, 1);
  EXPECT_EQ(window_->pressed(), nullptr);
}

TEST_F(ElementTest, LinkOpensItsUrl) {
  ShowPage(1);
  std::vector<std::string> opened;
  window_->SetLinkHandler([&](const std::string& url) { opened.push_back(url); });
  // The link is found by position, at (129, 397), so a change to the page's layout can break this
  // line. The tag check below makes such a miss plain before anything is clicked.
  Element* link = window_->HitTest(94 + 35, 320 + 69 + 8);
  ASSERT_TRUE(link);
  ASSERT_EQ(link->tag(), "link");
  window_->OnMouseMove(94 + 35, 320 + 69 + 8);
  EXPECT_EQ(window_->cursor(), "hand");
  window_->OnMouseMove(150, 200);
  EXPECT_EQ(window_->cursor(), "");
  Click(link);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].ends_with("/templates/protocol.html"));
}

// Whatever a link's address says, only a web link reaches the desktop's handler.
TEST_F(ElementTest, OnlyWebLinksReachTheLinkHandler) {
  std::vector<std::string> opened;
  window_->SetLinkHandler([&](const std::string& url) { opened.push_back(url); });
  const struct {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.com/templates/protocol.html", true},
      {"http://127.0.0.1:8080/x", true},
      {"HTTPS://example.com/", true},
      {"file:///etc/passwd", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"\\\\server\\share\\x.exe", false},
      {"javascript:alert(1)", false},
      {" https://example.com/", false},
      {"https:example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    opened.clear();
    window_->OpenLink(c.url);
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
  }
}

TEST_F(ElementTest, HandlerMayDestroyTheWindow) {
  // The handler destroys the window while its OnMouseUp is still running. After calling a handler,
  // that method must not touch the window's members until it knows the window still exists; here
  // it returns false.
  window_->SubscribeCommand("btn_close", [&](Element&) { window_.reset(); });
  Point p = Centre(window_->FindByName("btn_close"));
  window_->OnMouseDown(p.x, p.y);
  EXPECT_FALSE(window_->OnMouseUp(p.x, p.y));
  EXPECT_EQ(window_, nullptr);
}

TEST_F(ElementTest, TabSlidesOverItsStepsThenHidesTheOldPage) {
  auto* tab = window_->FindByName<TabCtrl>("tab_main");
  int redraws = 0;
  window_->SetRedrawHandler([&](const Rect&) { ++redraws; });
  // The pages run from 0 to 4, so 5 is one past the end. Both the method and the attribute refuse
  // it and leave the selection alone.
  EXPECT_FALSE(tab->SetCurSel(5));
  EXPECT_EQ(tab->SetAttribute("curSel", "5"), AttrResult::kBadValue);
  ASSERT_TRUE(tab->SetCurSel(1));
  // The selection changes as soon as the slide starts, so cur_sel() names the new page while both
  // pages are still on show.
  EXPECT_EQ(tab->cur_sel(), 1);
  EXPECT_TRUE(tab->sliding());
  EXPECT_TRUE(tab->page(0)->IsVisibleInTree());  // still sliding out
  EXPECT_TRUE(tab->page(1)->IsVisibleInTree());
  // Nothing on a moving page takes the mouse.
  EXPECT_EQ(window_->HitTest(100, 200), nullptr);
  ASSERT_TRUE(RunLoopUntil([&] { return !tab->sliding(); }));
  EXPECT_FALSE(tab->page(0)->IsVisibleInTree());
  EXPECT_TRUE(tab->page(1)->IsVisibleInTree());
  EXPECT_GE(redraws, tab->animate_steps());

  // A switch during a slide ends the first one at once.
  ASSERT_TRUE(tab->SetCurSel(2));
  ASSERT_TRUE(tab->SetCurSel(3));
  // Checked before the loop runs again: the second switch itself must finish the slide from page 1
  // to page 2, or page 1 would be left visible.
  EXPECT_FALSE(tab->page(1)->IsVisibleInTree());
  ASSERT_TRUE(RunLoopUntil([&] { return !tab->sliding(); }));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tab->page(i)->IsVisibleInTree(), i == 3) << i;
}

TEST_F(ElementTest, AnimationsPlayAtTheirSpeedAndStop) {
  auto* request = window_->FindByName<AnimateImage>("animate_request_install_menifest");
  auto* slide = window_->FindByName<AnimateImage>("animate_install1");
  ASSERT_TRUE(request && slide);
  EXPECT_TRUE(request->playing());  // autoStart
  EXPECT_FALSE(slide->playing());
  EXPECT_EQ(request->speed_ms(), 20);
  EXPECT_EQ(slide->speed_ms(), 70);
  EXPECT_EQ(window_->FindByName<AnimateImage>("animate_install4")->speed_ms(), 80);
  EXPECT_EQ(request->frame_count(), 115);

  ASSERT_TRUE(RunLoopUntil([&] { return request->frame() >= 3; }));
  request->Stop();
  int stopped_at = request->frame();
  // The condition is never met, so this simply runs the loop for 100 ms. At 20 ms a frame that is
  // time for about five frames, enough to expose an animation that did not stop.
  RunLoopUntil([] { return false; }, 100);
  EXPECT_EQ(request->frame(), stopped_at);

  slide->Start();
  slide->SetVisible(true);
  // Waiting for the last frame, 9, comes first because a wait for frame 0 alone could succeed
  // before the animation had moved at all.
  ASSERT_TRUE(RunLoopUntil([&] { return slide->frame() == 9; }));
  ASSERT_TRUE(RunLoopUntil([&] { return slide->frame() == 0; }));  // wraps after 10 frames
  slide->Stop();
}

TEST_F(ElementTest, ProgressKeepsItsValueInRange) {
  auto* progress = window_->FindByName<Progress>("progress");
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->value(), 0);
  EXPECT_EQ(progress->max(), 100);
  // The bar is 254 wide when full, so 50 of 100 fills 127. Values outside the range are clamped,
  // not refused: 140 becomes 100 and fills all 254, and -3 fills nothing.
  progress->SetValue(50);
  EXPECT_EQ(progress->FilledWidth(), 127);
  progress->SetValue(140);
  EXPECT_EQ(progress->value(), 100);
  EXPECT_EQ(progress->FilledWidth(), 254);
  progress->SetValue(-3);
  EXPECT_EQ(progress->FilledWidth(), 0);
  ASSERT_EQ(progress->SetAttribute("value", "30"), AttrResult::kOk);
  EXPECT_EQ(progress->value(), 30);
}

TEST_F(ElementTest, ContentSizedTextGrowsWithItsText) {
  Element* status = window_->FindByName("text_installing");
  int one_line = status->rect().height();
  // Sixty wide characters in a width of 300 would have 5 units each, far too few for one line. The
  // text must wrap, so the height grows while the width stays fixed.
  status->SetText(u"正在解压文件:" + std::u16string(60, u'长'));
  EXPECT_GT(status->rect().height(), one_line);
  EXPECT_EQ(status->rect().width(), 300);
  status->SetText(u"x");
  EXPECT_EQ(status->rect().height(), one_line);
}

using AttributeTest = InstallerUiTest;

// Each kind of value words its fault from the attribute's name; a refused value leaves the
// element's recorded attribute as it was.
TEST_F(AttributeTest, BadValuesAreNamedAndRefused) {
  // Several rows mark the edge of a range: width takes -1 but not -2, while margin-x refuses -1.
  // The sbSkin row refuses a skin that exists but is of the wrong kind, since the skin row accepts
  // the same name.
  struct Case {
    const char* tag;
    const char* name;
    const char* good;
    const char* bad;
    const char* error;
  } cases[] = {
      {"window", "visible", "1", "yes", "visible must be 0 or 1"},
      {"window", "id", "0x10", "x1", "id must be a number"},
      {"window", "width", "-1", "-2", "width must be a number"},
      {"window", "margin-x", "0", "-1", "margin-x must be a number"},
      {"window", "margin", "1,2", "1,2,3", "margin must be 1, 2 or 4 amounts"},
      {"window", "colorText", "#ffffff", "white", "colorText must be a colour"},
      {"window", "colorBkgnd", "@color/blue", "@color/none", "colorBkgnd must be a colour"},
      {"window", "align", "right", "middle", "align must be left, center or right"},
      {"window", "valign", "center", "left", "valign must be top, middle, center or bottom"},
      {"window", "skin", "png_main_bk_png", "nope", "unknown skin \"nope\""},
      {"window", "pos", "1,2", "1,2,3", "pos must be 2 or 4 positions"},
      {"window", "size", "-1,10", "10", "size must be \"width,height\""},
      {"window", "font", "size:12", "size:big", "font must be like \"size:14,face:F,bold:1\""},
      {"text", "textMode", "0x25", "-1", "textMode must be a number"},
      {"edit", "readOnly", "1", "2", "readOnly must be 0 or 1"},
      {"progress", "posSkin", "png_progress_fore_png", "nope", "unknown skin \"nope\""},
      {"progress", "max", "50", "lots", "max must be a number"},
      {"animateimg", "speed", "20", "0", "speed must be a positive number of milliseconds"},
      {"tabctrl", "curSel", "0", "-1", "curSel must be a page index"},
      {"listview", "sbSkin", "skin_new_scrollbar", "png_main_bk_png",
       "sbSkin must be a scroll-bar skin"},
      {"listview", "sbWidth", "4", "-3", "sbWidth must be a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.name);
    // A new element for each row, so no value or error text carries over from the row before.
    std::unique_ptr<Element> element = CreateElement(c.tag, *context_);
    ASSERT_TRUE(element);
    ASSERT_EQ(element->SetAttribute(c.name, c.good), AttrResult::kOk) << element->attribute_error();
    EXPECT_EQ(element->SetAttribute(c.name, c.bad), AttrResult::kBadValue);
    EXPECT_EQ(element->attribute_error(), c.error);
    // The recorded attribute is the text as it was given, so "0x10" reads back as "0x10" and not
    // as 16. Setting the good value first is what lets this line show that the bad one changed
    // nothing.
    EXPECT_EQ(element->GetAttribute(c.name), c.good);
  }
  // A name no class of the element knows, and one only another kind knows.
  auto text = CreateElement("text", *context_);
  EXPECT_EQ(text->SetAttribute("colour", "#fff"), AttrResult::kUnknown);
  EXPECT_EQ(text->attribute_error(), "unknown attribute");
  EXPECT_EQ(text->SetAttribute("href", "/x"), AttrResult::kUnknown);
}

}  // namespace
}  // namespace kivelo::toolkit::test
