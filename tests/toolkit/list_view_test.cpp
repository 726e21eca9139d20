// The virtual list: rows made from the template only for what is in view, recycled panels,
// whole-row clicks, selection, scrolling by wheel and by the thumb.
#include "toolkit/list_view.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/toolkit/tick_adapter.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/tab_ctrl.h"

namespace kivelo::toolkit::test {
namespace {

class ListViewTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (SetUpStopped()) return;
    auto* tab = window_->FindByName<TabCtrl>("tab_main");
    tab->SetAttribute("animateSteps", "0");
    tab->SetCurSel(1);
    list_ = window_->FindByName<ListView>("download_listview");
    ASSERT_TRUE(list_);
  }
  std::shared_ptr<TickAdapter> Attach(std::vector<TickAdapter::Row> rows) {
    auto adapter = std::make_shared<TickAdapter>(std::move(rows));
    list_->SetAdapter(adapter);
    return adapter;
  }
  std::vector<int> Positions() const {
    std::vector<int> out;
    for (ItemPanel* p : list_->VisibleRows()) out.push_back(p->position());
    return out;
  }

  ListView* list_ = nullptr;
};

TEST_F(ListViewTest, OnlyRowsInViewAreMadeAndPanelsAreReused) {
  auto adapter = Attach(Rows(30));
  // 241 px of 70 px rows with a 1 px divider: rows 0 to 3 show.
  EXPECT_EQ(Positions(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(list_->content_height(), 30 * 70 + 29);
  ItemPanel* first = list_->RowPanel(0);
  EXPECT_EQ(first->rect().top, list_->rect().top);
  EXPECT_EQ(list_->RowPanel(1)->rect().top, list_->rect().top + 71);
  EXPECT_EQ(first->FindChildByName("text_module_name")->text(), u"组件0");

  // The template's margin insets the row's children.
  Element* check = first->FindChildByName("checkbox");
  EXPECT_EQ(check->rect(),
            Rect::FromXywh(first->rect().left + 2 + 5, first->rect().top + 2 + 23, 24, 24));

  for (int step = 0; step < 40; ++step) list_->SetScrollPos(list_->scroll_pos() + 50);
  EXPECT_EQ(list_->scroll_pos(), list_->max_scroll());
  std::vector<int> last = Positions();
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back(), 29);
  EXPECT_EQ(list_->RowPanel(29)->FindChildByName("text_module_name")->text(), u"组件29");
  // Panels for what is in view and a few per view type, never one per row.
  EXPECT_LE(list_->panel_count(), 9u);
  EXPECT_EQ(adapter->made, static_cast<int>(list_->panel_count()));
}

TEST_F(ListViewTest, RowClickTicksTheRowUnlessLockedAndSelectsIt) {
  auto rows = Rows(3);
  rows[1].locked = true;
  rows[1].ticked = true;
  auto adapter = Attach(rows);
  ItemPanel* row0 = list_->RowPanel(0);
  Element* check0 = row0->FindChildByName("checkbox");
  EXPECT_FALSE(check0->enabled());
  EXPECT_EQ(row0->GetAttribute("ncskin"), "png_module_bk_png");

  // A click on the (disabled) check box is a click on the row.
  int x = (check0->rect().left + check0->rect().right) / 2;
  int y = (check0->rect().top + check0->rect().bottom) / 2;
  EXPECT_EQ(window_->HitTest(x, y), row0);
  window_->OnMouseDown(x, y);
  window_->OnMouseUp(x, y);
  EXPECT_TRUE(adapter->rows_[0].ticked);
  EXPECT_TRUE(list_->RowPanel(0)->FindChildByName("checkbox")->checked());
  EXPECT_EQ(list_->RowPanel(0)->GetAttribute("ncskin"), "png_module_bk_selected_png");
  EXPECT_EQ(list_->selected(), 0);
  EXPECT_TRUE(list_->RowPanel(0)->state() & kStateCheck);

  // Rebinding from inside the selection event settles instead of feeding itself.
  int binds_before = adapter->bind_count;
  list_->SetSelected(2);
  list_->SetSelected(0);
  EXPECT_LT(adapter->bind_count - binds_before, 40);

  // The locked row stays ticked; selection moves to it.
  ItemPanel* row1 = list_->RowPanel(1);
  window_->OnMouseDown(row1->rect().left + 150, row1->rect().top + 30);
  window_->OnMouseUp(row1->rect().left + 150, row1->rect().top + 30);
  EXPECT_TRUE(adapter->rows_[1].ticked);
  EXPECT_EQ(list_->selected(), 1);
  EXPECT_FALSE(list_->RowPanel(0)->state() & kStateCheck);

  // Clicking the first row again reverses its tick.
  window_->OnMouseDown(x, y);
  window_->OnMouseUp(x, y);
  EXPECT_FALSE(adapter->rows_[0].ticked);
  EXPECT_EQ(list_->RowPanel(0)->GetAttribute("ncskin"), "png_module_bk_png");
}

TEST_F(ListViewTest, DataChangesRebindWhatIsInView) {
  auto adapter = Attach(Rows(3));
  adapter->rows_[2].ticked = true;
  adapter->rows_[2].name = u"新名字";
  adapter->NotifyDataSetChanged();
  EXPECT_TRUE(list_->RowPanel(2)->FindChildByName("checkbox")->checked());
  EXPECT_EQ(list_->RowPanel(2)->FindChildByName("text_module_name")->text(), u"新名字");

  adapter->rows_.resize(1);
  adapter->NotifyDataSetChanged();
  EXPECT_EQ(Positions(), (std::vector<int>{0}));
  EXPECT_TRUE(list_->ScrollBarRect().empty());

  list_->SetAdapter(std::make_shared<TickAdapter>(std::vector<TickAdapter::Row>{}));
  EXPECT_TRUE(Positions().empty());
  EXPECT_EQ(list_->content_height(), 0);
}

TEST_F(ListViewTest, RowsGoneBeforeTheAdapterSaysSoAreNeverBound) {
  auto adapter = Attach(Rows(30));
  list_->SetScrollPos(list_->max_scroll());
  adapter->rows_.resize(2);  // GetView of a row past the end would read past the model
  list_->SetScrollPos(0);
  EXPECT_EQ(Positions(), (std::vector<int>{0, 1}));
  EXPECT_EQ(list_->max_scroll(), 0);
}

TEST_F(ListViewTest, WheelAndThumbScroll) {
  Attach(Rows(10));
  Rect bar = list_->ScrollBarRect();
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.right, list_->rect().right);
  // Rows leave the bar its room.
  EXPECT_EQ(list_->RowPanel(0)->rect().right, bar.left);

  Point inside{list_->rect().left + 100, list_->rect().top + 100};
  EXPECT_TRUE(window_->OnMouseWheel(inside.x, inside.y, 1));
  EXPECT_EQ(list_->scroll_pos(), ListView::kWheelStepPx);
  window_->OnMouseWheel(inside.x, inside.y, -5);
  EXPECT_EQ(list_->scroll_pos(), 0);

  // Drag the thumb to the end of the bar.
  Rect thumb = list_->ThumbRect();
  int grab_x = thumb.left;
  window_->OnMouseDown(grab_x, thumb.top + 2);
  window_->OnMouseMove(grab_x, bar.bottom + 50);
  window_->OnMouseUp(grab_x, bar.bottom + 50);
  EXPECT_EQ(list_->scroll_pos(), list_->max_scroll());
  EXPECT_EQ(list_->ThumbRect().bottom, bar.bottom);
  std::vector<int> positions = Positions();
  EXPECT_EQ(positions.back(), 9);
}

TEST_F(ListViewTest, KeysMoveTheFocusedRowIntoViewAndSpaceClicksIt) {
  auto rows = Rows(10);
  rows[6].locked = true;
  auto adapter = Attach(rows);
  window_->SetFocus(list_);
  EXPECT_EQ(list_->focused_row(), 0);
  // The list is 241 px high: rows 0 to 2 fit whole, row 3 in part.
  auto whole = [&](int row) {
    ItemPanel* panel = list_->RowPanel(row);
    return panel && panel->rect().top >= list_->rect().top &&
           panel->rect().bottom <= list_->rect().bottom;
  };
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(window_->OnKey(Key::kDown));
  EXPECT_EQ(list_->focused_row(), 3);
  EXPECT_TRUE(whole(3));
  EXPECT_GT(list_->scroll_pos(), 0);
  const int scrolled = list_->scroll_pos();
  EXPECT_TRUE(window_->OnKey(Key::kUp));  // row 2 is in view already: no scrolling
  EXPECT_EQ(list_->scroll_pos(), scrolled);

  EXPECT_TRUE(window_->OnKey(Key::kSpace));
  EXPECT_TRUE(adapter->rows_[2].ticked);
  EXPECT_EQ(list_->selected(), 2);
  EXPECT_TRUE(window_->OnKey(Key::kSpace));
  EXPECT_FALSE(adapter->rows_[2].ticked);

  EXPECT_TRUE(window_->OnKey(Key::kEnd));
  EXPECT_EQ(list_->focused_row(), 9);
  EXPECT_EQ(list_->scroll_pos(), list_->max_scroll());
  window_->OnKey(Key::kPageUp);
  EXPECT_EQ(list_->focused_row(), 6);
  EXPECT_TRUE(whole(6));
  window_->OnKey(Key::kSpace);  // locked: stays as it was
  EXPECT_FALSE(adapter->rows_[6].ticked);
  window_->OnKey(Key::kHome);
  window_->OnKey(Key::kUp);  // no row above the first
  EXPECT_EQ(list_->focused_row(), 0);
  EXPECT_EQ(list_->scroll_pos(), 0);
}

}  // namespace
}  // namespace kivelo::toolkit::test
