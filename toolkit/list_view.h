// "listview": a virtual list. An adapter says how many rows there are and fills row panels;
// the list makes panels only for the rows in view, from its row "template", and hands panels
// of rows that scroll out to the rows that scroll in (recycling by view type). A vertical
// scroll bar drawn with the "sbSkin" skin appears when the rows do not fit. With the keyboard
// focus, the arrows (and Home, End, Page Up, Page Down) move a focused row, scrolled into
// view, and Space clicks it as the pointer would.
// Bound to the UI thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/element.h"

namespace kivelo::toolkit {

class ListView;
class ScrollBarSkin;
class XmlSource;

// The list's <template> element (and its children, such as <itemOdd>), as read from the layout.
class ListTemplate {
 public:
  ListTemplate() = default;
  ListTemplate(std::shared_ptr<const XmlSource> source, pugi::xml_node node)
      : source_(std::move(source)), node_(node) {}

  bool empty() const { return !node_; }
  std::optional<std::string> Attribute(std::string_view name) const;
  // The attribute as a number, `fallback` when absent or not a number.
  int IntAttribute(std::string_view name, int fallback) const;
  ListTemplate Child(std::string_view name) const;

  const std::shared_ptr<const XmlSource>& source() const { return source_; }
  const pugi::xml_node& node() const { return node_; }

 private:
  std::shared_ptr<const XmlSource> source_;
  pugi::xml_node node_;
};

// One row's panel. A click anywhere on it (outside children that take clicks themselves)
// fires its kCommand and makes it the list's selected row (kStateCheck).
class ItemPanel : public Element {
 public:
  ItemPanel(UiContext* context, ListView* list) : Element(context), list_(list) {}
  std::string_view tag() const override { return "item"; }

  int position() const { return position_; }
  ListView* list() const { return list_; }
  // Takes the attributes of a template element (its "ncskin", "margin", ...) and makes its
  // children. False with the reason in `error` when the template does not load.
  bool InitFromTemplate(const ListTemplate& item, std::string* error = nullptr);

  bool AcceptsMouse() const override { return true; }
  void OnClick() override;

 private:
  friend class ListView;
  ListView* list_;
  int position_ = -1;
  int view_type_ = 0;
};

// Feeds a list view. Shared: the list holds a reference for as long as it shows the adapter.
class ListAdapter {
 public:
  virtual ~ListAdapter();

  virtual int GetCount() = 0;
  virtual int GetViewTypeCount() { return 1; }
  // `state`: the row's state bits when it is in view already (hover, check), else 0.
  virtual int GetItemViewType(int /*position*/, uint32_t /*state*/) { return 0; }
  // Default: the template's "defHeight" (40 when absent).
  virtual int GetRowHeight(int position, const ListTemplate& list_template);
  virtual void InitByTemplate(const ListTemplate& /*list_template*/) {}
  // Fills `panel` for row `position`; a panel without children is new and must be made from
  // the template first (InitFromTemplate).
  virtual void GetView(int position, ItemPanel& panel, const ListTemplate& list_template) = 0;

  // The rows changed: every list showing this adapter binds its rows in view again.
  void NotifyDataSetChanged();

 private:
  friend class ListView;
  std::vector<ListView*> observers_;
};

class ListView : public Element {
 public:
  static constexpr int kWheelStepPx = 35;

  explicit ListView(UiContext* context);
  ~ListView() override;
  std::string_view tag() const override { return "listview"; }

  void SetAdapter(std::shared_ptr<ListAdapter> adapter);
  ListAdapter* adapter() const { return adapter_.get(); }
  const ListTemplate& list_template() const { return template_; }
  void SetTemplate(ListTemplate list_template) { template_ = std::move(list_template); }

  // Binds the rows in view again (after the adapter's data changed).
  void UpdateVisibleItems();
  // The panels in view, top to bottom.
  std::vector<ItemPanel*> VisibleRows() const;
  ItemPanel* RowPanel(int position) const;
  // Panels made so far (in view or waiting to be reused).
  size_t panel_count() const { return panels_.size(); }

  int selected() const { return selected_; }
  void SetSelected(int position);

  int scroll_pos() const { return scroll_; }
  int max_scroll() const;
  void SetScrollPos(int pos);
  int content_height() const;
  // The scroll bar's rectangle; empty when everything fits.
  Rect ScrollBarRect() const;
  Rect ThumbRect() const;

  Element* HitTest(int x, int y) override;
  bool AcceptsMouse() const override { return true; }
  void OnClick() override {}
  bool OnMousePress(int x, int y) override;
  bool OnMouseDrag(int x, int y) override;
  bool OnMouseWheel(int x, int y, int lines) override;
  void OnMouseRelease() override;
  Element* TooltipAt(int x, int y) override;

  bool AcceptsFocus() const override { return true; }
  bool OnKey(Key key) override;
  void OnFocusChanged(bool focused) override;
  // The row the keys act on; -1 when none.
  int focused_row() const { return focused_row_; }
  void SetFocusedRow(int position);
  // Scrolls the least that shows row `position` whole (or its top, when taller than the list).
  void ScrollToRow(int position);

  void OnRowClicked(ItemPanel& panel);

 protected:
  AttrResult ApplyAttribute(std::string_view name, std::string_view value) override;
  void LayoutChildren() override;
  void DrawChildren(Canvas& canvas) override;
  void DrawFocus(Canvas& canvas) override;

 private:
  struct Bound {
    ItemPanel* panel;
    int position;
  };
  void ComputeRowTops();
  void BindRows();
  void PlaceRows();
  int row_width() const;

  ListTemplate template_;
  std::shared_ptr<ListAdapter> adapter_;
  ScrollBarSkin* sb_skin_ = nullptr;
  int sb_width_ = 0;  // 0: the skin's frame width
  int divider_ = 0;
  int scroll_ = 0;
  int selected_ = -1;
  int focused_row_ = -1;
  std::vector<int> row_tops_;  // count + 1 entries: the last is the content height
  std::vector<std::unique_ptr<ItemPanel>> panels_;
  std::vector<Bound> bound_;
  Rect laid_out_rect_;
  bool binding_ = false;
  bool bind_again_ = false;
  int drag_offset_ = -1;  // thumb drag: pointer offset within the thumb, -1 when not dragging
};

}  // namespace kivelo::toolkit
