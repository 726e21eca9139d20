// UiWindow's keyboard focus, key dispatch and tooltips: kept apart from the pointer and drawing
// code they sit beside.
#include <algorithm>

#include "toolkit/ui_window.h"

namespace kivelo::toolkit {
namespace {

// Walks depth first, parent before children, so the chain comes out in tree order. An invisible
// element takes its whole subtree out, but one that is disabled or refuses focus is just left out
// itself: its children are still tried.
void CollectFocusable(Element& element, std::vector<Element*>* chain) {
  if (!element.IsVisibleInTree()) return;
  if (element.AcceptsFocus() && element.enabled()) chain->push_back(&element);
  for (const auto& child : element.children()) CollectFocusable(*child, chain);
}

// Returns the first marked, enabled element in the same parent-first order. A marked but disabled
// one does not end the search, so a later enabled one can still answer.
Element* FindMarked(Element& element, bool (Element::*marked)() const) {
  if (!element.IsVisibleInTree()) return nullptr;
  if ((element.*marked)() && element.enabled()) return &element;
  for (const auto& child : element.children()) {
    if (Element* found = FindMarked(*child, marked)) return found;
  }
  return nullptr;
}

}  // namespace

bool UiWindow::OnKey(Key key, bool shift) {
  CheckThread();
  HideTooltip();
  Element* focus = focused();
  switch (key) {
    case Key::kTab:
      MoveFocus(shift ? -1 : 1);
      return true;
    case Key::kReturn:
      // The focused element has first say; the default element is clicked when it declines the key
      // or nothing has focus.
      if (focus && focus->OnKey(key)) return true;
      return ClickMarked(&Element::is_default);
    case Key::kEscape:
      if (ClickMarked(&Element::is_cancel)) return true;
      if (!escape_handler_) return false;
      {
        std::function<void()> handler = escape_handler_;  // it may replace itself
        handler();
      }
      return true;
    default:
      return focus && focus->OnKey(key);
  }
}

// A remembered element counts while it is itself flagged as focused, visible and enabled;
// otherwise callers see no focus, though focused_ still points at it.
Element* UiWindow::focused() const {
  if (!focused_ || !focused_->focused() || !focused_->IsVisibleInTree() || !focused_->enabled())
    return nullptr;
  return focused_;
}

void UiWindow::SetFocus(Element* element) {
  if (element && element == focused()) return;
  if (focused_ && focused_->focused()) focused_->OnFocusChanged(false);
  focused_ = element;
  if (focused_) focused_->OnFocusChanged(true);
}

std::vector<Element*> UiWindow::FocusChain() const {
  std::vector<Element*> chain;
  CollectFocusable(*root_, &chain);
  return chain;
}

void UiWindow::MoveFocus(int step) {
  std::vector<Element*> chain = FocusChain();
  if (chain.empty()) return;
  const int count = static_cast<int>(chain.size());
  auto at = std::find(chain.begin(), chain.end(), focused());
  int next = step > 0 ? 0 : count - 1;
  // Adding count keeps the remainder from going negative: in a chain of 3, stepping -1 from index
  // 0 gives (0 - 1 + 3) % 3 = 2. Without a current focus, Tab starts at the first element and
  // Shift+Tab at the last.
  if (at != chain.end()) next = (static_cast<int>(at - chain.begin()) + step + count) % count;
  SetFocus(chain[size_t(next)]);
}

bool UiWindow::ClickMarked(bool (Element::*marked)() const) {
  Element* target = FindMarked(*root_, marked);
  if (!target) return false;
  // Nothing of this object may be touched after the click, so the result is a constant.
  target->OnClick();  // may destroy the window
  return true;
}

void UiWindow::ResetPointerState() {
  CheckThread();
  if (Element* target = pressed_) {
    // Cleared before the callbacks, so code they run finds no press in progress.
    pressed_ = nullptr;
    target->SetMouseState(kStatePushDown, false);
    target->OnMouseRelease();
  }
  SetHovered(nullptr);
  HideTooltip();
}

void UiWindow::UpdateTooltip(int x, int y) {
  Element* owner = root_->TooltipAt(x, y);
  // Moves within the same owner and text leave the running delay or the visible tip alone.
  if (owner == tooltip_owner_ && (!owner || owner->tooltip() == tooltip_text_)) return;
  HideTooltip();
  if (!owner) return;
  tooltip_owner_ = owner;
  tooltip_text_ = owner->tooltip();
  tooltip_timer_.Start(kTooltipDelayMs, [this] {
    tooltip_timer_.Stop();
    tooltip_shown_ = true;
    if (tooltip_handler_) tooltip_handler_(tooltip_text_);
  });
}

void UiWindow::HideTooltip() {
  tooltip_timer_.Stop();
  tooltip_owner_ = nullptr;
  // The handler hears of a hide only if a tip was shown; one still waiting for its delay is
  // dropped silently.
  if (!tooltip_shown_) return;
  tooltip_shown_ = false;
  if (tooltip_handler_) tooltip_handler_(std::u16string());
}

}  // namespace kivelo::toolkit
