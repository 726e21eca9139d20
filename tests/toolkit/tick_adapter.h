// A list adapter as the component page writes one, for the toolkit's tests: rows of a model
// with a tick each; a click on a row inverts its tick unless the row is locked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf.h"
#include "toolkit/controls.h"
#include "toolkit/list_view.h"

namespace kivelo::toolkit::test {

class TickAdapter : public ListAdapter {
 public:
  struct Row {
    std::u16string name;
    bool ticked = false;
    bool locked = false;
  };
  explicit TickAdapter(std::vector<Row> rows) : rows_(std::move(rows)) {}

  int GetCount() override { return static_cast<int>(rows_.size()); }
  int GetViewTypeCount() override { return 3; }
  int GetItemViewType(int position, uint32_t state) override {
    return (state & 1) ? 2 : 2 * (position % 2);
  }
  int GetRowHeight(int, const ListTemplate& t) override {
    return t.IntAttribute("evenSelHeight", 40);
  }
  void GetView(int position, ItemPanel& panel, const ListTemplate& t) override {
    ++bind_count;
    if (panel.children().empty()) {
      std::string error;
      EXPECT_TRUE(panel.InitFromTemplate(t.Child("itemOdd"), &error)) << error;
      ++made;
    }
    panel.Subscribe(EventKind::kCommand, this, [this](Event& e) { OnRowClick(e); });
    // As the component page does: the list's selection mark on a row redraws all rows.
    panel.Subscribe(EventKind::kStateChanged, this, [this](Event& e) {
      if ((e.old_state ^ e.new_state) & kStateCheck) NotifyDataSetChanged();
    });
    auto* check = panel.FindChildByName<CheckBox>("checkbox");
    ASSERT_TRUE(check);
    check->MuteEvents(true);
    check->SetChecked(rows_[position].ticked);
    check->MuteEvents(false);
    panel.SetAttribute("ncskin",
                       check->checked() ? "png_module_bk_selected_png" : "png_module_bk_png");
    check->set_user_data(position);
    check->SetEnabled(false);
    check->Subscribe(EventKind::kStateChanged, this, [this](Event& e) {
      if ((e.old_state ^ e.new_state) & kStateCheck)
        rows_[e.sender->user_data()].ticked = e.new_state & kStateCheck;
    });
    panel.FindChildByName("text_module_name")->SetText(rows_[position].name);
  }

  std::vector<Row> rows_;
  int bind_count = 0;
  int made = 0;

 private:
  void OnRowClick(Event& e) {
    auto* panel = static_cast<ItemPanel*>(e.sender);
    auto* check = panel->FindChildByName("checkbox");
    if (!rows_[check->user_data()].locked) {
      check->SetChecked(!check->checked());
      panel->SetAttribute("ncskin",
                          check->checked() ? "png_module_bk_selected_png" : "png_module_bk_png");
    }
    e.handled = true;
  }
};

inline std::vector<TickAdapter::Row> Rows(int count) {
  std::vector<TickAdapter::Row> rows;
  for (int i = 0; i < count; ++i) rows.push_back({u"组件" + platform::ToUtf16(std::to_string(i))});
  return rows;
}

}  // namespace kivelo::toolkit::test
