/*
 * Keeps the element tree and does the work common to its elements: attributes, state, layout,
 * events, painting and hit testing. SetAttribute hands a value to the virtual ApplyAttribute and
 * keeps its raw text once accepted. State bits change through SetStateBits, which fires the event,
 * tells accessibility and repaints. Layout runs from parent to child, each child placed in the
 * parent's client area with the previous sibling as reference. Drawing follows child order, while
 * hit tests walk it backwards so that what is painted last is found first.
 */
#include "toolkit/element.h"

#include <algorithm>

#include "platform/utf.h"
#include "toolkit/attr_table.h"
#include "toolkit/canvas.h"
#include "toolkit/skin.h"
#include "toolkit/ui_context.h"
#include "toolkit/ui_window.h"

namespace kivelo::toolkit {
namespace {

// Attributes that move elements: setting one at run time lays the window out again.
bool AffectsLayout(std::string_view name) {
  // Other names only cause a repaint. "visible" is not among these because Layout ignores
  // visibility: a hidden element keeps its place.
  return name == "pos" || name == "size" || name == "width" || name == "height" ||
         name == "margin" || name == "margin-x" || name == "margin-y" || name == "font" ||
         name == "multiLines";
}

}  // namespace

Element::Element(UiContext* context) : context_(context) {}

Element::~Element() = default;

std::optional<int> Element::id() const {
  // An explicit id wins over the one the context assigns to the name.
  if (id_) return id_;
  if (!name_.empty() && context_) return context_->NamedId(name_);
  return std::nullopt;
}

Element* Element::AddChild(std::unique_ptr<Element> child) {
  child->parent_ = this;
  // A child added under a hidden parent must take over that state at once, or it would count as
  // shown until the next visibility change.
  if (!IsVisibleInTree()) child->UpdateTreeVisibility(false);
  children_.push_back(std::move(child));
  // The pointer stays valid when children_ grows, since the vector moves the unique_ptr and not
  // the element; the parent keeps ownership.
  return children_.back().get();
}

// Depth first, in child order, without testing this element itself. With duplicate names the first
// in that order is returned, so a nested match in an earlier child beats a later sibling.
Element* Element::FindChildByName(std::string_view name) {
  for (auto& child : children_) {
    if (child->name_ == name) return child.get();
    if (Element* found = child->FindChildByName(name)) return found;
  }
  return nullptr;
}

Element* Element::FindChildById(int id) {
  for (auto& child : children_) {
    // Goes through id(), so an element that has a name but no explicit id is found too; one with
    // neither does not match.
    if (child->id() == id) return child.get();
    if (Element* found = child->FindChildById(id)) return found;
  }
  return nullptr;
}

UiWindow* Element::window() const {
  // The root's owner_window_ decides for the whole tree; it is looked up on each call, so a
  // subtree needs no update when it is attached.
  const Element* e = this;
  while (e->parent_) e = e->parent_;
  return e->owner_window_;
}

void Element::SetText(std::u16string text) {
  if (text == text_) return;
  text_ = std::move(text);
  text_utf8_ = platform::ToUtf8(text_);
  NotifyAccessible(AccessibleChange::kName);
  // With both dimensions fixed, new text cannot change the element's size, so the costlier layout
  // is skipped.
  if (size_.width == kSizeContent || size_.height == kSizeContent) RequestLayout();
  Invalidate();
}

void Element::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Invalidate while the element still counts as shown, so the host redraws where it was.
  Invalidate();
  // The Invalidate after this serves showing: until the state bit is updated here the element
  // counts as hidden, and Invalidate returns early. When hiding, it is the first call that takes
  // effect.
  UpdateTreeVisibility(parent_ == nullptr || parent_->IsVisibleInTree());
  Invalidate();
}

// visible_ is the element's own setting, kStateInvisible the result of it and its ancestors. A
// child with visible_ true under a hidden parent carries the bit and loses it when the parent is
// shown again, while a child hidden by itself stays hidden.
void Element::UpdateTreeVisibility(bool parent_visible) {
  bool shown = parent_visible && visible_;
  if (shown != IsVisibleInTree()) {
    SetStateBits(kStateInvisible, !shown);
    // A hidden element is under no mouse: it must not come back looking hovered or pressed.
    // Nor keep a focus ring that would show again with its page.
    if (!shown) SetStateBits(kStateHover | kStatePushDown | kStateFocus, false);
    OnTreeVisibilityChanged();
  }
  for (auto& child : children_) child->UpdateTreeVisibility(shown);
}

void Element::SetEnabled(bool enabled) { SetStateBits(kStateDisabled, !enabled); }

void Element::SetChecked(bool checked) { SetStateBits(kStateCheck, checked); }

void Element::SetMouseState(uint32_t bits, bool on) { SetStateBits(bits, on); }

void Element::SetStateBits(uint32_t bits, bool on) {
  uint32_t old_state = state_;
  state_ = on ? (state_ | bits) : (state_ & ~bits);
  // Setting bits that already hold fires nothing, so callers may repeat a state freely. Several
  // bits changed in one call make a single event, and handlers find state_ already updated.
  if (state_ == old_state) return;
  Event event{EventKind::kStateChanged, this, old_state, state_};
  FireEvent(event);
  NotifyAccessible(AccessibleChange::kState);
  Invalidate();
}

void Element::NotifyAccessible(AccessibleChange change) {
  if (UiWindow* w = window()) w->NotifyAccessible(*this, change);
}

AttrResult Element::SetAttribute(std::string_view name, std::string_view value) {
  // Cleared first so the error text belongs to the latest call.
  attribute_error_.clear();
  AttrResult result = ApplyAttribute(name, value);
  if (result != AttrResult::kOk) {
    if (result == AttrResult::kUnknown) attribute_error_ = "unknown attribute";
    return result;
  }
  // Stored after the value was accepted: a refused one leaves the earlier text in place and causes
  // neither layout nor repaint.
  raw_attributes_[std::string(name)] = std::string(value);
  if (AffectsLayout(name)) RequestLayout();
  Invalidate();
  return result;
}

std::optional<std::string> Element::GetAttribute(std::string_view name) const {
  // Holds what SetAttribute accepted; a change made directly through a setter such as SetVisible
  // does not show here.
  auto it = raw_attributes_.find(std::string(name));
  if (it == raw_attributes_.end()) return std::nullopt;
  return it->second;
}

AttrResult Element::ApplyAttribute(std::string_view name, std::string_view value) {
  using E = Element;
  // Several names write the same fields, so the one set later wins: "width" replaces half of
  // "size", "margin-x" two sides of "margin", and "textMode" overwrites align, valign, multiLines
  // and ellipsis. A minimum of kSizeContent lets that special value through for width and height.
  static const AttrTable<E> kTable = {
      TextAttr("name", &E::name_),
      IntAttr("id", &E::id_),
      ParsedAttr("pos", ParsePos, &E::pos_, "2 or 4 positions"),
      ParsedAttr("size", ParseSize, &E::size_, "\"width,height\""),
      IntAttr(
          "width", [](E& e, int n) { e.size_.width = n; }, kSizeContent),
      IntAttr(
          "height", [](E& e, int n) { e.size_.height = n; }, kSizeContent),
      RectAttr("margin", &E::margin_),
      IntAttr(
          "margin-x", [](E& e, int n) { e.margin_.left = e.margin_.right = n; }, 0),
      IntAttr(
          "margin-y", [](E& e, int n) { e.margin_.top = e.margin_.bottom = n; }, 0),
      SkinAttr("skin", &E::skin_),
      SkinAttr("ncskin", &E::ncskin_),
      ParsedAttr("font", ParseFontStyle, &E::font_, "like \"size:14,face:F,bold:1\""),
      ParsedAttr("fontHover", ParseFontStyle, &E::font_hover_, "like \"underline:1\""),
      ColorAttr("colorText", &E::color_text_),
      ColorAttr("colorTextDisable", &E::color_text_disable_),
      ColorAttr("colorTextHover", &E::color_text_hover_),
      ColorAttr("colorHover", &E::color_hover_),
      ColorAttr("colorBkgnd", &E::color_bkgnd_),
      ColorAttr("colorBorder", &E::color_border_),
      EnumAttr<HAlign>(
          "align", &E::align_,
          {{"left", HAlign::kLeft}, {"center", HAlign::kCenter}, {"right", HAlign::kRight}}),
      EnumAttr<VAlign>("valign", &E::valign_,
                       {{"top", VAlign::kTop},
                        {"middle", VAlign::kMiddle},
                        {"center", VAlign::kMiddle},
                        {"bottom", VAlign::kBottom}}),
      IntAttr("textMode", &E::SetTextMode, 0),
      BoolAttr("ellipsis", &E::ellipsis_),
      BoolAttr("multiLines", &E::multi_line_),
      IntAttr("lineSpacing", &E::line_spacing_),
      BoolAttr("visible", &E::SetVisible),
      BoolAttr("enabled", &E::SetEnabled),
      BoolAttr("checked", &E::SetChecked),
      TextAttr("tip", [](E& e, std::string v) { e.tooltip_ = platform::ToUtf16(v); }),
      TextAttr("accessibleName",
               [](E& e, std::string v) { e.accessible_name_ = platform::ToUtf16(v); }),
      IntAttr("data", &E::set_user_data),
      BoolAttr("default", &E::is_default_),
      BoolAttr("cancel", &E::is_cancel_),
      TextAttr("cursor", &E::cursor_),
      // Only the platform's original toolkit acts on these (keyboard focus, selection colour,
      // drawing caches): taken and kept, without effect here.
      IgnoredAttr("focusable"),
      IgnoredAttr("colorSelected"),
      IgnoredAttr("cache"),
      IgnoredAttr("bkgndBlend"),
  };
  return ApplyFrom(kTable, *this, name, value);
}

void Element::SetTextMode(int flags) {
  // The Windows text-drawing flags: centre 0x1, right 0x2, vertical centre 0x4, bottom 0x8,
  // word break 0x10, single line 0x20, end ellipsis 0x8000.
  align_ = (flags & 0x1) ? HAlign::kCenter : (flags & 0x2) ? HAlign::kRight : HAlign::kLeft;
  // Centre beats right or bottom when both bits are set, and single line cancels word break. An
  // absent flag resets its field: 0x8024 gives left, middle, one line, with ellipsis.
  valign_ = (flags & 0x4) ? VAlign::kMiddle : (flags & 0x8) ? VAlign::kBottom : VAlign::kTop;
  multi_line_ = (flags & 0x10) && !(flags & 0x20);
  ellipsis_ = (flags & 0x8000) != 0;
}

Rect Element::client_rect() const {
  return rect_.Deflated(margin_.left, margin_.top, margin_.right, margin_.bottom);
}

Size Element::MeasureContent(int width) {
  Size text = MeasureText(text_utf8_, CurrentTextStyle(), width);
  return {text.width + margin_.left + margin_.right, text.height + margin_.top + margin_.bottom};
}

void Element::Layout(const Rect& parent, const Rect* previous) {
  Size content;
  // Four positions settle the rectangle by themselves, so measuring is skipped. Otherwise text is
  // measured in the width inside the margins (size 100 with margins 5 and 5 gives 90), and
  // MeasureContent adds them back; 0 stands for a width still to be found.
  if (pos_.values.size() != 4 && (size_.width == kSizeContent || size_.height == kSizeContent)) {
    int width = size_.width == kSizeContent ? 0 : size_.width - margin_.left - margin_.right;
    content = MeasureContent(width);
  }
  rect_ = ResolveRect(pos_, size_, parent, previous, content);
  LayoutChildren();
}

void Element::LayoutChildren() {
  Rect client = client_rect();
  const Rect* previous = nullptr;
  for (auto& child : children_) {
    child->Layout(client, previous);
    // Taken after the child is laid out, so the next sibling sees its final rectangle. Hidden
    // children count as previous siblings too.
    previous = &child->rect_;
  }
}

// Bypasses pos_ and size_, so the next Layout of this element replaces the rectangle. It does not
// repaint by itself.
void Element::PlaceAt(const Rect& rect) {
  rect_ = rect;
  LayoutChildren();
}

bool Element::Subscribe(EventKind kind, const void* key, EventHandler handler) {
  for (const Subscription& s : subscriptions_) {
    // One handler per kind and key: a second is dropped and the first stays, so replacing a
    // handler takes Unsubscribe first.
    if (s.kind == kind && s.key == key) return false;
  }
  subscriptions_.push_back({kind, key, std::move(handler)});
  return true;
}

void Element::Unsubscribe(EventKind kind, const void* key) {
  std::erase_if(subscriptions_,
                [&](const Subscription& s) { return s.kind == kind && s.key == key; });
}

bool Element::FireEvent(Event& event) {
  if (muted_) return false;
  // A handler may subscribe or unsubscribe: run over a copy.
  std::vector<EventHandler> handlers;
  for (const Subscription& s : subscriptions_) {
    if (s.kind == event.kind) handlers.push_back(s.handler);
  }
  // Runs in order of subscription until one marks the event handled. Because of the copy, a
  // handler removed during the run is still called in this round.
  for (auto& handler : handlers) {
    handler(event);
    if (event.handled) break;
  }
  return event.handled;
}

void Element::OnClick() {
  Event event{EventKind::kCommand, this};
  FireEvent(event);
  // muted_ is checked again because FireEvent on a muted element leaves the event unhandled, and
  // the command would otherwise still reach the window.
  if (!event.handled && !muted_) {
    if (UiWindow* w = window()) w->RouteCommand(*this);
  }
}

void Element::Invalidate() {
  if (!IsVisibleInTree()) return;
  if (UiWindow* w = window()) w->Invalidate(rect_);
}

void Element::RequestLayout() {
  if (UiWindow* w = window()) w->Relayout();
}

TextStyle Element::CurrentTextStyle() const {
  TextStyle style;
  FontStyle base = context_ ? context_->default_font() : FontStyle{};
  // Fonts are layered: the context's default, then the element's font, then the hover font over
  // that result.
  style.font = font_.Over(base);
  bool hover = state_ & kStateHover;
  if (hover && font_hover_) style.font = font_hover_->Over(style.font);
  style.color = color_text_;
  // The disabled colour comes before the hover colour; a disabled element without one can still
  // take the hover colour.
  if (!enabled() && color_text_disable_)
    style.color = *color_text_disable_;
  else if (hover && color_text_hover_)
    style.color = *color_text_hover_;
  style.align = align_;
  style.valign = valign_;
  style.ellipsis = ellipsis_;
  style.multi_line = multi_line_;
  style.line_spacing = line_spacing_;
  return style;
}

void Element::Draw(Canvas& canvas) {
  if (!visible_ || rect_.empty()) return;
  // The clip also holds the children, which cannot paint outside this rectangle. It has to be
  // pushed before ClipBounds is asked, as the test is whether anything of this element remains.
  ScopedClip clip(canvas, rect_);
  // Outside the damaged region: nothing to lay out or paint.
  if (canvas.ClipBounds().empty()) return;
  DrawSelf(canvas);
  DrawChildren(canvas);
  if (state_ & kStateFocus) DrawFocus(canvas);
}

void Element::DrawFocusRing(Canvas& canvas, const Rect& rect) {
  // Below 3 pixels the border would cover the whole element, leaving nothing inside the ring.
  if (rect.width() < 3 || rect.height() < 3) return;
  // White dots over a dark halo, so the ring shows on dark and on light skins alike.
  canvas.StrokeRect(rect, {0, 0, 0, 153});
  canvas.StrokeRect(rect, {255, 255, 255, 255}, Canvas::Line::kDotted);
}

Element* Element::TooltipAt(int x, int y) {
  if (!visible_ || !rect_.Contains(x, y)) return nullptr;
  // The topmost child with a tip wins, and this element's own tip is the fallback. Unlike HitTest,
  // disabled elements take part.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (Element* found = (*it)->TooltipAt(x, y)) return found;
  }
  return tooltip_.empty() ? nullptr : this;
}

void Element::DrawSelf(Canvas& canvas) {
  // Painted from back to front: background, ncskin, skin, border, then content, so text lies over
  // the border. A hover colour replaces the background even when it is transparent, and then
  // nothing is filled.
  Color background = (state_ & kStateHover) && color_hover_ ? *color_hover_ : color_bkgnd_;
  if (!background.transparent()) canvas.FillRect(rect_, background);
  if (ncskin_) ncskin_->Draw(canvas, rect_, Skin::FrameForState(state_, ncskin_->frame_count()));
  DrawSkin(canvas);
  if (!color_border_.transparent()) canvas.StrokeRect(rect_, color_border_);
  DrawContent(canvas);
}

void Element::DrawSkin(Canvas& canvas) {
  if (skin_) skin_->Draw(canvas, rect_, Skin::FrameForState(state_, skin_->frame_count()));
}

void Element::DrawContent(Canvas& canvas) {
  if (!text_utf8_.empty()) canvas.DrawText(client_rect(), text_utf8_, CurrentTextStyle());
}

void Element::DrawChildren(Canvas& canvas) {
  for (auto& child : children_) child->Draw(canvas);
}

Element* Element::HitTest(int x, int y) {
  if (!visible_ || !rect_.Contains(x, y)) return nullptr;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (Element* hit = (*it)->HitTest(x, y)) return hit;
  }
  // An element that takes no mouse or is disabled returns null, so the search goes on to the
  // siblings beneath and then the parent. Its children were tested before this, so an enabled
  // child of a disabled element can still be hit.
  return AcceptsMouse() && enabled() ? this : nullptr;
}

}  // namespace kivelo::toolkit
