/*
 * Keeps one page visible at rest and, when steps are set, slides from the old page to the new one.
 * SetCurSel changes the selection at once and leaves both pages visible; each timer tick then runs
 * SlideStep, which asks for a redraw until EndSlide hides the old page. slide_from_ holds the old
 * index during a slide and -1 at rest, and hit testing and drawing go by it. The selection can be
 * set before the pages exist, so OnCreated settles it.
 */
#include "toolkit/tab_ctrl.h"

#include "toolkit/attr_table.h"
#include "toolkit/canvas.h"

namespace kivelo::toolkit {

AttrResult TabPage::ApplyAttribute(std::string_view name, std::string_view value) {
  static const AttrTable<TabPage> kTable = {TextAttr("title", &TabPage::title_)};
  AttrResult result = ApplyFrom(kTable, *this, name, value);
  return result == AttrResult::kUnknown ? Element::ApplyAttribute(name, value) : result;
}

int TabCtrl::page_count() const {
  int count = 0;
  for (const auto& child : children()) count += dynamic_cast<TabPage*>(child.get()) != nullptr;
  return count;
}

TabPage* TabCtrl::page(int index) const {
  for (const auto& child : children()) {
    if (auto* p = dynamic_cast<TabPage*>(child.get())) {
      // Counts down over TabPage children only, so other children do not shift the indexes, and a
      // negative index matches nothing.
      if (index-- == 0) return p;
    }
  }
  return nullptr;
}

void TabCtrl::OnCreated() {
  if (!page(cur_sel_)) cur_sel_ = 0;
  for (int i = 0; i < page_count(); ++i) page(i)->SetVisible(i == cur_sel_);
}

bool TabCtrl::SetCurSel(int index) {
  TabPage* next = page(index);
  if (!next) return false;
  // Finish a running slide first: EndSlide compares its old page with cur_sel_, which must still
  // be that slide's target.
  if (sliding()) EndSlide();
  if (index == cur_sel_) return true;
  int previous = cur_sel_;
  cur_sel_ = index;
  next->SetVisible(true);
  if (animate_steps_ > 0 && IsVisibleInTree() && page(previous)) {
    slide_from_ = previous;
    slide_step_ = 0;
    slide_timer_.Start(kSlideStepMs, [this] { SlideStep(); });
  } else if (TabPage* old = page(previous)) {
    old->SetVisible(false);
  }
  Invalidate();
  return true;
}

void TabCtrl::SlideStep() {
  // With 10 steps, ticks 1 to 9 redraw and the tenth ends the slide, about 150 ms after the start.
  if (++slide_step_ >= animate_steps_)
    EndSlide();
  else
    Invalidate();
}

void TabCtrl::EndSlide() {
  slide_timer_.Stop();
  int from = slide_from_;
  slide_from_ = -1;
  if (TabPage* old = page(from); old && from != cur_sel_) old->SetVisible(false);
  Invalidate();
}

Element* TabCtrl::HitTest(int x, int y) {
  // Nothing under a sliding page takes the mouse until it rests.
  if (sliding()) return nullptr;
  return Element::HitTest(x, y);
}

AttrResult TabCtrl::ApplyAttribute(std::string_view name, std::string_view value) {
  using T = TabCtrl;
  static const AttrTable<T> kTable = {
      {"curSel",
       [](T& t, std::string_view v, std::string* why) {
         auto n = ParseInt(v);
         if (!n || *n < 0) return RejectValue(why, "curSel must be a page index");
         if (t.page_count() == 0) {
           t.cur_sel_ = *n;  // while loading: the pages come later (OnCreated)
           return true;
         }
         return t.SetCurSel(*n) || RejectValue(why, "no page of that index");
       }},
      IntAttr("animateSteps", &T::animate_steps_, 0),
      IntAttr("tabHeight", &T::tab_height_, 0),
      // No tab headers are drawn; their width and alignment have no effect.
      IgnoredAttr("tabWidth"),
      IgnoredAttr("tabAlign"),
  };
  // Only an unknown name goes on to Element; any other result is returned as it is.
  AttrResult result = ApplyFrom(kTable, *this, name, value);
  return result == AttrResult::kUnknown ? Element::ApplyAttribute(name, value) : result;
}

void TabCtrl::LayoutChildren() {
  Rect area = client_rect().Deflated(0, tab_height_, 0, 0);
  for (const auto& child : children()) child->PlaceAt(area);
}

void TabCtrl::DrawChildren(Canvas& canvas) {
  TabPage* from = sliding() ? page(slide_from_) : nullptr;
  TabPage* to = page(cur_sel_);
  if (!from || !to) {
    Element::DrawChildren(canvas);
    return;
  }
  // The new page comes in from the side of its index: later pages from the right.
  int width = rect().width();
  int direction = cur_sel_ > slide_from_ ? 1 : -1;
  // Multiply before dividing: 300 * 4 / 10 is 120, whereas 4 / 10 alone would round to 0. Going
  // from page 0 to page 1, the old page is then drawn at -120 and the new one at 180.
  int offset = width * slide_step_ / animate_steps_;
  {
    ScopedTranslate moved(canvas, {-direction * offset, 0});
    from->Draw(canvas);
  }
  ScopedTranslate moved(canvas, {direction * (width - offset), 0});
  to->Draw(canvas);
}

}  // namespace kivelo::toolkit
