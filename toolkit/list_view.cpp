/*
 * Shows a long list of rows through a small set of recycled panels. An adapter supplies the row
 * count, heights and content, and BindRows turns these into prefix sums in `row_tops_`, picks a
 * panel for each row in view and lets PlaceRows position them. Scrolling, resizing and adapter
 * notifications lead back to BindRows, while drawing, hit testing and the keys work from the
 * `bound_` and `row_tops_` it left behind. The template has to be set before the adapter, since
 * SetAdapter passes it on and binds at once.
 */
#include "toolkit/list_view.h"

#include <algorithm>

#include "toolkit/attr_table.h"
#include "toolkit/canvas.h"
#include "toolkit/layout_loader.h"
#include "toolkit/skin.h"
#include "toolkit/ui_window.h"
#include "toolkit/xml_source.h"

namespace kivelo::toolkit {

// ListTemplate ------------------------------------------------------------------------------

std::optional<std::string> ListTemplate::Attribute(std::string_view name) const {
  // pugixml wants a null-terminated name, which a string_view does not promise, hence the copy. A
  // missing attribute gives nullopt, a present but empty one an empty string.
  pugi::xml_attribute attr = node_.attribute(std::string(name).c_str());
  if (!attr) return std::nullopt;
  return std::string(attr.value());
}

int ListTemplate::IntAttribute(std::string_view name, int fallback) const {
  auto text = Attribute(name);
  auto value = text ? ParseInt(*text) : std::nullopt;
  return value.value_or(fallback);
}

// A pugi node is only a handle into its document, so the child carries the same `source_` along.
// When there is no such child the node is null and the result's empty() is true.
ListTemplate ListTemplate::Child(std::string_view name) const {
  return ListTemplate(source_, node_.child(std::string(name).c_str()));
}

// ItemPanel ---------------------------------------------------------------------------------

bool ItemPanel::InitFromTemplate(const ListTemplate& item, std::string* error) {
  if (item.empty() || !context()) {
    if (error) *error = "no row template";
    return false;
  }
  // Only the context and source are given: the template sees no local styles, and OnCreated hooks
  // are not queued for later. Children are built only once the attributes have been applied
  // without error.
  LoadScope scope{*context(), item.source()};
  return ApplyNodeAttributes(*this, item.node(), scope, error) &&
         BuildChildren(*this, item.node(), scope, error);
}

// The command event goes out before the selection moves, so a handler that asks the list for
// selected() still gets the row selected before this click.
void ItemPanel::OnClick() {
  Event event{EventKind::kCommand, this};
  FireEvent(event);
  if (list_) list_->OnRowClicked(*this);
}

// ListAdapter -------------------------------------------------------------------------------

// Lists hold their adapter, so none is left watching when it goes.
ListAdapter::~ListAdapter() = default;

int ListAdapter::GetRowHeight(int, const ListTemplate& list_template) {
  return list_template.IntAttribute("defHeight", 40);
}

void ListAdapter::NotifyDataSetChanged() {
  // Iterates over a copy, because binding runs adapter code and a SetAdapter call from there would
  // change `observers_` in the middle of the loop.
  std::vector<ListView*> lists = observers_;
  for (ListView* list : lists) list->UpdateVisibleItems();
}

// ListView ----------------------------------------------------------------------------------

ListView::ListView(UiContext* context) : Element(context) {}

// The adapter is shared and may outlive this list, so the plain pointer it keeps to the list must
// be taken out here.
ListView::~ListView() {
  if (adapter_) std::erase(adapter_->observers_, this);
}

// Scroll position, selection and focused row belong to the old adapter's rows and start afresh.
// Bound panels are hidden but stay in `panels_` for reuse. InitByTemplate runs before the first
// bind, so the adapter has seen the template before it is asked for counts, heights or views.
void ListView::SetAdapter(std::shared_ptr<ListAdapter> adapter) {
  if (adapter_) std::erase(adapter_->observers_, this);
  adapter_ = std::move(adapter);
  scroll_ = 0;
  selected_ = -1;
  focused_row_ = -1;
  for (Bound& b : bound_) b.panel->visible_ = false;
  bound_.clear();
  if (adapter_) {
    adapter_->observers_.push_back(this);
    adapter_->InitByTemplate(template_);
  }
  UpdateVisibleItems();
}

AttrResult ListView::ApplyAttribute(std::string_view name, std::string_view value) {
  using L = ListView;
  static const AttrTable<L> kTable = {
      ScrollBarAttr("sbSkin", &L::sb_skin_),
      IntAttr("sbWidth", &L::sb_width_, 0),
      IntAttr("dividerSize", &L::divider_, 0),
      // Tab always leaves the list: the attribute is accepted for the layout's sake.
      IgnoredAttr("wantTab"),
  };
  AttrResult result = ApplyFrom(kTable, *this, name, value);
  return result == AttrResult::kUnknown ? Element::ApplyAttribute(name, value) : result;
}

// Builds the top of each row plus a final entry for the content height. The divider is counted
// into every row but the last: three rows of 40 with a divider of 2 give 0, 42, 84, 124. Negative
// counts and heights are taken as 0, which keeps the tops in ascending order.
void ListView::ComputeRowTops() {
  int count = adapter_ ? std::max(0, adapter_->GetCount()) : 0;
  row_tops_.assign(1, 0);
  for (int i = 0; i < count; ++i) {
    int height = std::max(0, adapter_->GetRowHeight(i, template_));
    row_tops_.push_back(row_tops_.back() + height + (i + 1 < count ? divider_ : 0));
  }
}

int ListView::content_height() const { return row_tops_.empty() ? 0 : row_tops_.back(); }

int ListView::max_scroll() const { return std::max(0, content_height() - client_rect().height()); }

Rect ListView::ScrollBarRect() const {
  Rect client = client_rect();
  if (content_height() <= client.height()) return {};
  int width = sb_width_;
  // An explicit sbWidth wins, then the width of the skin's thumb part, then 8 pixels.
  if (width == 0 && sb_skin_) width = sb_skin_->PartRect(ScrollBarSkin::kThumb, 0, true).width();
  if (width == 0) width = 8;
  return {client.right - width, client.top, client.right, client.bottom};
}

Rect ListView::ThumbRect() const {
  Rect bar = ScrollBarRect();
  if (bar.empty()) return {};
  int total = content_height();
  // The thumb takes the same share of the bar as the view does of the content, but at least 16
  // pixels and no more than the bar. With a view of 200 and content of 1000 it is 40 long and can
  // travel 160; at scroll 400 of 800 it sits 80 below the bar's top.
  int length = std::max(16, bar.height() * bar.height() / std::max(1, total));
  length = std::min(length, bar.height());
  int travel = bar.height() - length;
  int top = max_scroll() > 0 ? bar.top + travel * scroll_ / max_scroll() : bar.top;
  return {bar.left, top, bar.right, top + length};
}

int ListView::row_width() const {
  Rect bar = ScrollBarRect();
  return client_rect().width() - bar.width();
}

void ListView::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, max_scroll());
  if (pos == scroll_) return;
  scroll_ = pos;
  BindRows();
  Invalidate();
}

void ListView::UpdateVisibleItems() {
  BindRows();
  Invalidate();
}

void ListView::BindRows() {
  // Binding runs adapter code, which may report a change of its own (a row's state event):
  // that asks for one more pass instead of nesting one.
  if (binding_) {
    bind_again_ = true;
    return;
  }
  binding_ = true;
  // The limit of four passes stops an adapter that reports a change on every bind from keeping
  // this loop going forever.
  for (int pass = 0; pass < 4; ++pass) {
    bind_again_ = false;
    // The adapter's count is asked again each time, so rows it no longer has are never bound.
    ComputeRowTops();
    // The content may have shrunk since the last bind, leaving the old offset past the new end.
    scroll_ = std::clamp(scroll_, 0, max_scroll());
    std::map<int, std::vector<Bound>> pool;  // by view type
    for (const Bound& b : bound_) pool[b.panel->view_type_].push_back(b);
    std::vector<Bound> bound;
    Rect client = client_rect();
    int count = static_cast<int>(row_tops_.size()) - 1;
    for (int p = 0; adapter_ && p < count; ++p) {
      int top = client.top + row_tops_[p] - scroll_;
      int bottom = client.top + row_tops_[p + 1] - scroll_;
      // Rows that merely touch an edge of the client area are out of view and get no panel.
      if (bottom <= client.top || top >= client.bottom) continue;
      // A row already bound reports its panel's own hover and check bits; one just coming into
      // view can only have the check bit, from `selected_`.
      uint32_t state = p == selected_ ? kStateCheck : 0;
      for (const Bound& b : bound_) {
        if (b.position == p) state = b.panel->state() & (kStateHover | kStateCheck);
      }
      int type = adapter_->GetItemViewType(p, state);
      std::vector<Bound>& candidates = pool[type];
      ItemPanel* panel = nullptr;
      // The panel that already shows this row is preferred, so its state stays with the row;
      // otherwise the first pooled panel of the same view type is taken.
      auto same = std::find_if(candidates.begin(), candidates.end(),
                               [p](const Bound& b) { return b.position == p; });
      if (same == candidates.end() && !candidates.empty()) same = candidates.begin();
      if (same != candidates.end()) {
        panel = same->panel;
        candidates.erase(same);
      } else {
        // With the pool empty for this type, look for an idle panel made earlier. Panels in
        // `bound` are taken by this pass, and those in `bound_` belong to the pool, whose
        // leftovers are hidden further down.
        for (auto& made : panels_) {
          bool in_use = std::any_of(bound.begin(), bound.end(),
                                    [&](const Bound& b) { return b.panel == made.get(); });
          bool pooled = std::any_of(bound_.begin(), bound_.end(),
                                    [&](const Bound& b) { return b.panel == made.get(); });
          if (!in_use && !pooled && made->view_type_ == type) {
            panel = made.get();
            break;
          }
        }
        if (!panel) {
          // `panels_` owns the panel through a unique_ptr, so the raw pointers in `bound_` stay
          // valid when the vector grows.
          panels_.push_back(std::make_unique<ItemPanel>(context(), this));
          panel = panels_.back().get();
          panel->parent_ = this;
        }
      }
      // Position, type and state are set before GetView, so the adapter code can already rely on
      // them.
      panel->position_ = p;
      panel->view_type_ = type;
      panel->visible_ = true;
      panel->UpdateTreeVisibility(IsVisibleInTree());
      panel->SetStateBits(kStateCheck, p == selected_);
      adapter_->GetView(p, *panel, template_);
      bound.push_back({panel, p});
    }
    // Whatever is left in the pool found no row in this pass and is hidden until a later bind
    // picks it up.
    for (auto& [type, rest] : pool) {
      for (const Bound& b : rest) {
        b.panel->visible_ = false;
        b.panel->position_ = -1;
      }
    }
    // PlaceRows reads `bound_`, so the new set has to be moved in first.
    bound_ = std::move(bound);
    PlaceRows();
    if (!bind_again_) break;
  }
  binding_ = false;
  NotifyAccessible(AccessibleChange::kChildren);
}

void ListView::PlaceRows() {
  Rect client = client_rect();
  int width = row_width();
  for (const Bound& b : bound_) {
    int top = client.top + row_tops_[b.position] - scroll_;
    // Takes back the divider that ComputeRowTops added, except on the last row, which has none:
    // with tops 0, 42, 84, 124 and a divider of 2, each panel is 40 high.
    int height = row_tops_[b.position + 1] - row_tops_[b.position] -
                 (b.position + 2 < static_cast<int>(row_tops_.size()) ? divider_ : 0);
    b.panel->PlaceAt(Rect::FromXywh(client.left, top, width, height));
  }
}

void ListView::LayoutChildren() {
  Element::LayoutChildren();
  // With an unchanged rectangle the same rows are in view, so the panels are just placed again
  // without running adapter code.
  if (rect() == laid_out_rect_) {
    PlaceRows();
    return;
  }
  laid_out_rect_ = rect();
  UpdateVisibleItems();
}

std::vector<ItemPanel*> ListView::VisibleRows() const {
  std::vector<ItemPanel*> rows;
  for (const Bound& b : bound_) rows.push_back(b.panel);
  return rows;
}

ItemPanel* ListView::RowPanel(int position) const {
  for (const Bound& b : bound_) {
    if (b.position == position) return b.panel;
  }
  return nullptr;
}

// Only panels in view are touched here; a selected row that is scrolled out gets its check bit
// from BindRows when it comes back.
void ListView::SetSelected(int position) {
  if (position == selected_) return;
  int previous = selected_;
  selected_ = position;
  if (ItemPanel* old = RowPanel(previous)) old->SetStateBits(kStateCheck, false);
  if (ItemPanel* now = RowPanel(position)) now->SetStateBits(kStateCheck, true);
}

void ListView::OnRowClicked(ItemPanel& panel) { SetSelected(panel.position()); }

void ListView::DrawChildren(Canvas& canvas) {
  Rect client = client_rect();
  {
    ScopedClip clip(canvas, client);
    for (const Bound& b : bound_) b.panel->Draw(canvas);
  }
  Rect bar = ScrollBarRect();
  if (bar.empty() || !sb_skin_) return;
  Rect thumb = ThumbRect();
  // 2 while the thumb is dragged, 1 under the pointer, else 0. The call is qualified because the
  // local variable hides the member function of the same name.
  int state = drag_offset_ >= 0 ? 2 : (Element::state() & kStateHover) ? 1 : 0;
  sb_skin_->DrawPart(canvas, {bar.left, bar.top, bar.right, thumb.top}, ScrollBarSkin::kRailBefore,
                     state, true);
  sb_skin_->DrawPart(canvas, {bar.left, thumb.bottom, bar.right, bar.bottom},
                     ScrollBarSkin::kRailAfter, state, true);
  sb_skin_->DrawPart(canvas, thumb, ScrollBarSkin::kThumb, state, true);
}

Element* ListView::HitTest(int x, int y) {
  if (!visible() || !rect().Contains(x, y)) return nullptr;
  // The bar is thin; a few pixels beside it still grab it.
  Rect bar = ScrollBarRect();
  if (!bar.empty() && x >= bar.left - 6) return enabled() ? this : nullptr;
  for (const Bound& b : bound_) {
    if (Element* hit = b.panel->HitTest(x, y)) return hit;
  }
  return enabled() ? this : nullptr;
}

bool ListView::OnMousePress(int x, int y) {
  Rect bar = ScrollBarRect();
  if (bar.empty() || x < bar.left - 6) return false;
  Rect thumb = ThumbRect();
  if (y >= thumb.top && y < thumb.bottom) {
    // Remembers where on the thumb it was grabbed, so the thumb does not jump to the pointer on
    // the first drag.
    drag_offset_ = y - thumb.top;
    Invalidate();
    return true;
  }
  // On the rail: a page towards the pointer.
  SetScrollPos(scroll_ + (y < thumb.top ? -1 : 1) * client_rect().height());
  return true;
}

bool ListView::OnMouseDrag(int, int y) {
  if (drag_offset_ < 0) return false;
  Rect bar = ScrollBarRect();
  Rect thumb = ThumbRect();
  int travel = bar.height() - thumb.height();
  if (travel <= 0) return false;
  int top = std::clamp(y - drag_offset_, bar.top, bar.top + travel);
  int before = scroll_;
  // The inverse of the mapping in ThumbRect: a thumb 80 below the bar's top, with a travel of 160
  // and a maximum scroll of 800, gives 400. The product is widened to 64 bits, as it can exceed an
  // int in long lists.
  SetScrollPos(static_cast<int>(static_cast<int64_t>(top - bar.top) * max_scroll() / travel));
  return scroll_ != before;
}

void ListView::OnMouseRelease() {
  if (drag_offset_ < 0) return;
  drag_offset_ = -1;
  Invalidate();
}

Element* ListView::TooltipAt(int x, int y) {
  if (!visible() || !client_rect().Contains(x, y)) return nullptr;
  for (const Bound& b : bound_) {
    if (Element* found = b.panel->TooltipAt(x, y)) return found;
  }
  return tooltip().empty() ? nullptr : this;
}

void ListView::OnFocusChanged(bool focused) {
  // The keys start from the selected row, else the first.
  if (focused && focused_row_ < 0 && content_height() > 0) focused_row_ = std::max(selected_, 0);
  Element::OnFocusChanged(focused);
}

void ListView::SetFocusedRow(int position) {
  const int count = static_cast<int>(row_tops_.size()) - 1;
  if (count <= 0) return;
  position = std::clamp(position, 0, count - 1);
  // Scrolling comes first and binds the rows, so RowPanel below can find the new row's panel. It
  // also happens when the row stays the same, which brings a focused row back after the wheel has
  // moved it out of view.
  ScrollToRow(position);
  if (position == focused_row_) return;
  ItemPanel* before = RowPanel(focused_row_);
  focused_row_ = position;
  // A reader hears the row the keys moved to.
  if (before) before->NotifyAccessible(AccessibleChange::kState);
  if (ItemPanel* now = RowPanel(focused_row_)) now->NotifyAccessible(AccessibleChange::kState);
  Invalidate();
}

void ListView::ScrollToRow(int position) {
  if (position < 0 || position + 1 >= static_cast<int>(row_tops_.size())) return;
  const int top = row_tops_[position];
  const int bottom = row_tops_[position + 1];
  const int height = client_rect().height();
  // A row above the view, or taller than it, is aligned at its top; one below is aligned at its
  // bottom. In a 200 pixel list at scroll 0, a row from 200 to 240 scrolls to 40.
  if (top < scroll_ || bottom - top > height)
    SetScrollPos(top);
  else if (bottom > scroll_ + height)
    SetScrollPos(bottom - height);
}

bool ListView::OnKey(Key key) {
  const int count = static_cast<int>(row_tops_.size()) - 1;
  if (count <= 0 || !enabled()) return false;
  // With no focused row yet, -1 is clamped to row 0. Moves past either end need no check here,
  // since SetFocusedRow clamps them.
  const int row = std::clamp(focused_row_, 0, count - 1);
  // Rows a page apart: as many as fit in the list, at least one.
  const int page = std::max(1, client_rect().height() / std::max(1, row_tops_[1] - row_tops_[0]));
  switch (key) {
    case Key::kUp:
      SetFocusedRow(focused_row_ < 0 ? 0 : row - 1);
      return true;
    case Key::kDown:
      SetFocusedRow(focused_row_ < 0 ? 0 : row + 1);
      return true;
    case Key::kHome:
      SetFocusedRow(0);
      return true;
    case Key::kEnd:
      SetFocusedRow(count - 1);
      return true;
    case Key::kPageUp:
      SetFocusedRow(row - page);
      return true;
    case Key::kPageDown:
      SetFocusedRow(row + page);
      return true;
    case Key::kSpace:
      // Scrolls the row into view first, because a row out of view has no panel to click.
      SetFocusedRow(row);
      if (ItemPanel* panel = RowPanel(focused_row_); panel && panel->enabled()) panel->OnClick();
      return true;
    default:
      return false;
  }
}

void ListView::DrawFocus(Canvas& canvas) {
  ItemPanel* row = RowPanel(focused_row_);
  // No focused row, or one scrolled out of view: the ring goes around the whole list instead.
  if (!row) {
    DrawFocusRing(canvas, rect());
    return;
  }
  Rect client = client_rect();
  ScopedClip clip(canvas, client);
  DrawFocusRing(canvas, row->rect());
}

bool ListView::OnMouseWheel(int, int, int lines) {
  int before = scroll_;
  SetScrollPos(scroll_ + lines * kWheelStepPx);
  // False when the list was already at that end, so the caller can tell that the wheel had no
  // effect here.
  return scroll_ != before;
}

}  // namespace kivelo::toolkit
