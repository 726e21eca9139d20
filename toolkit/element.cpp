#include "toolkit/element.h"

#include <algorithm>

#include "platform/utf.h"
#include "toolkit/attr_parse.h"
#include "toolkit/canvas.h"
#include "toolkit/skin.h"
#include "toolkit/ui_context.h"
#include "toolkit/ui_window.h"

namespace kivelo::toolkit {
namespace {

// Attributes that move elements: setting one at run time lays the window out again.
bool AffectsLayout(std::string_view name) {
  return name == "pos" || name == "size" || name == "width" || name == "height" ||
         name == "margin" || name == "margin-x" || name == "margin-y" || name == "font" ||
         name == "multiLines";
}

void SetColor(const UiContext* context, std::string_view value, std::optional<Color>* out,
              bool* ok) {
  std::optional<Color> color;
  if (value.starts_with("@color/") && context)
    color = context->FindColor(value.substr(7));
  else
    color = ParseColor(value);
  *ok = color.has_value();
  if (color) *out = color;
}

}  // namespace

Element::Element(UiContext* context) : context_(context) {}

Element::~Element() = default;

std::optional<int> Element::id() const {
  if (id_) return id_;
  if (!name_.empty() && context_) return context_->NamedId(name_);
  return std::nullopt;
}

Element* Element::AddChild(std::unique_ptr<Element> child) {
  child->parent_ = this;
  if (!IsVisibleInTree()) child->UpdateTreeVisibility(false);
  children_.push_back(std::move(child));
  return children_.back().get();
}

Element* Element::FindChildByName(std::string_view name) {
  for (auto& child : children_) {
    if (child->name_ == name) return child.get();
    if (Element* found = child->FindChildByName(name)) return found;
  }
  return nullptr;
}

Element* Element::FindChildById(int id) {
  for (auto& child : children_) {
    if (child->id() == id) return child.get();
    if (Element* found = child->FindChildById(id)) return found;
  }
  return nullptr;
}

UiWindow* Element::window() const {
  const Element* e = this;
  while (e->parent_) e = e->parent_;
  return e->owner_window_;
}

void Element::SetText(std::u16string text) {
  if (text == text_) return;
  text_ = std::move(text);
  text_utf8_ = platform::ToUtf8(text_);
  if (size_.width == kSizeContent || size_.height == kSizeContent) RequestLayout();
  Invalidate();
}

void Element::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Invalidate while the element still counts as shown, so the host redraws where it was.
  Invalidate();
  UpdateTreeVisibility(parent_ == nullptr || parent_->IsVisibleInTree());
  Invalidate();
}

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
  if (state_ == old_state) return;
  Event event{EventKind::kStateChanged, this, old_state, state_};
  FireEvent(event);
  Invalidate();
}

AttrResult Element::SetAttribute(std::string_view name, std::string_view value) {
  attribute_error_.clear();
  AttrResult result = ApplyAttribute(name, value);
  if (result != AttrResult::kOk) {
    if (result == AttrResult::kUnknown) attribute_error_ = "unknown attribute";
    return result;
  }
  raw_attributes_[std::string(name)] = std::string(value);
  if (AffectsLayout(name)) RequestLayout();
  Invalidate();
  return result;
}

std::optional<std::string> Element::GetAttribute(std::string_view name) const {
  auto it = raw_attributes_.find(std::string(name));
  if (it == raw_attributes_.end()) return std::nullopt;
  return it->second;
}

Skin* Element::LookUpSkin(std::string_view name) {
  Skin* skin = context_ ? context_->FindSkin(name) : nullptr;
  if (!skin) Fail("unknown skin \"" + std::string(name) + "\"");
  return skin;
}

AttrResult Element::ApplyAttribute(std::string_view name, std::string_view value) {
  using E = Element;
  // Attributes that only the platform's original toolkit acts on (keyboard focus, cursor
  // shapes, drawing caches) are taken and kept, without effect here.
  static constexpr Setter<E> kAccepted = [](E&, std::string_view) { return AttrResult::kOk; };
  static const AttrTable<E> kTable = {
      {"name",
       [](E& e, std::string_view v) {
         e.name_ = std::string(v);
         return AttrResult::kOk;
       }},
      {"id",
       [](E& e, std::string_view v) {
         auto n = ParseInt(v);
         if (!n) return e.Fail("id must be a number");
         e.id_ = *n;
         return AttrResult::kOk;
       }},
      {"pos",
       [](E& e, std::string_view v) {
         auto pos = ParsePos(v);
         if (!pos) return e.Fail("pos must be 2 or 4 positions");
         e.pos_ = std::move(*pos);
         return AttrResult::kOk;
       }},
      {"size",
       [](E& e, std::string_view v) {
         auto size = ParseSize(v);
         if (!size) return e.Fail("size must be \"width,height\"");
         e.size_ = *size;
         return AttrResult::kOk;
       }},
      {"width",
       [](E& e, std::string_view v) {
         auto n = ParseInt(v);
         if (!n || *n < kSizeContent) return e.Fail("width must be a number");
         e.size_.width = *n;
         return AttrResult::kOk;
       }},
      {"height",
       [](E& e, std::string_view v) {
         auto n = ParseInt(v);
         if (!n || *n < kSizeContent) return e.Fail("height must be a number");
         e.size_.height = *n;
         return AttrResult::kOk;
       }},
      {"margin",
       [](E& e, std::string_view v) {
         auto m = ParseMargin(v);
         if (!m) return e.Fail("margin must be 1, 2 or 4 amounts");
         e.margin_ = *m;
         return AttrResult::kOk;
       }},
      {"margin-x",
       [](E& e, std::string_view v) {
         auto n = ParseInt(v);
         if (!n || *n < 0) return e.Fail("margin-x must be a number");
         e.margin_.left = e.margin_.right = *n;
         return AttrResult::kOk;
       }},
      {"margin-y",
       [](E& e, std::string_view v) {
         auto n = ParseInt(v);
         if (!n || *n < 0) return e.Fail("margin-y must be a number");
         e.margin_.top = e.margin_.bottom = *n;
         return AttrResult::kOk;
       }},
      {"skin",
       [](E& e, std::string_view v) {
         Skin* skin = e.LookUpSkin(v);
         if (!skin) return AttrResult::kBadValue;
         e.skin_ = skin;
         return AttrResult::kOk;
       }},
      {"ncskin",
       [](E& e, std::string_view v) {
         Skin* skin = e.LookUpSkin(v);
         if (!skin) return AttrResult::kBadValue;
         e.ncskin_ = skin;
         return AttrResult::kOk;
       }},
      {"font",
       [](E& e, std::string_view v) {
         auto font = ParseFontStyle(v);
         if (!font) return e.Fail("font must be like \"size:14,face:F,bold:1\"");
         e.font_ = *font;
         return AttrResult::kOk;
       }},
      {"fontHover",
       [](E& e, std::string_view v) {
         auto font = ParseFontStyle(v);
         if (!font) return e.Fail("fontHover must be like \"underline:1\"");
         e.font_hover_ = *font;
         return AttrResult::kOk;
       }},
      {"colorText",
       [](E& e, std::string_view v) {
         std::optional<Color> c;
         bool ok = false;
         SetColor(e.context_, v, &c, &ok);
         if (!ok) return e.Fail("not a colour");
         e.color_text_ = *c;
         return AttrResult::kOk;
       }},
      {"colorTextDisable",
       [](E& e, std::string_view v) {
         bool ok = false;
         SetColor(e.context_, v, &e.color_text_disable_, &ok);
         return ok ? AttrResult::kOk : e.Fail("not a colour");
       }},
      {"colorTextHover",
       [](E& e, std::string_view v) {
         bool ok = false;
         SetColor(e.context_, v, &e.color_text_hover_, &ok);
         return ok ? AttrResult::kOk : e.Fail("not a colour");
       }},
      {"colorHover",
       [](E& e, std::string_view v) {
         bool ok = false;
         SetColor(e.context_, v, &e.color_hover_, &ok);
         return ok ? AttrResult::kOk : e.Fail("not a colour");
       }},
      {"colorBkgnd",
       [](E& e, std::string_view v) {
         std::optional<Color> c;
         bool ok = false;
         SetColor(e.context_, v, &c, &ok);
         if (!ok) return e.Fail("not a colour");
         e.color_bkgnd_ = *c;
         return AttrResult::kOk;
       }},
      {"colorBorder",
       [](E& e, std::string_view v) {
         std::optional<Color> c;
         bool ok = false;
         SetColor(e.context_, v, &c, &ok);
         if (!ok) return e.Fail("not a colour");
         e.color_border_ = *c;
         return AttrResult::kOk;
       }},
      {"colorSelected", kAccepted},
      {"align",
       [](E& e, std::string_view v) {
         if (v == "left")
           e.align_ = HAlign::kLeft;
         else if (v == "center")
           e.align_ = HAlign::kCenter;
         else if (v == "right")
           e.align_ = HAlign::kRight;
         else
           return e.Fail("align must be left, center or right");
         return AttrResult::kOk;
       }},
      {"valign",
       [](E& e, std::string_view v) {
         if (v == "top")
           e.valign_ = VAlign::kTop;
         else if (v == "middle" || v == "center")
           e.valign_ = VAlign::kMiddle;
         else if (v == "bottom")
           e.valign_ = VAlign::kBottom;
         else
           return e.Fail("valign must be top, middle or bottom");
         return AttrResult::kOk;
       }},
      {"textMode",
       [](E& e, std::string_view v) {
         // The Windows text-drawing flags: centre 0x1, right 0x2, vertical centre 0x4,
         // bottom 0x8, word break 0x10, single line 0x20, end ellipsis 0x8000.
         auto n = ParseInt(v);
         if (!n || *n < 0) return e.Fail("textMode must be a number");
         e.align_ = (*n & 0x1) ? HAlign::kCenter : (*n & 0x2) ? HAlign::kRight : HAlign::kLeft;
         e.valign_ = (*n & 0x4) ? VAlign::kMiddle : (*n & 0x8) ? VAlign::kBottom : VAlign::kTop;
         e.multi_line_ = (*n & 0x10) && !(*n & 0x20);
         e.ellipsis_ = (*n & 0x8000) != 0;
         return AttrResult::kOk;
       }},
      {"ellipsis",
       [](E& e, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return e.Fail("ellipsis must be 0 or 1");
         e.ellipsis_ = *b;
         return AttrResult::kOk;
       }},
      {"multiLines",
       [](E& e, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return e.Fail("multiLines must be 0 or 1");
         e.multi_line_ = *b;
         return AttrResult::kOk;
       }},
      {"lineSpacing",
       [](E& e, std::string_view v) {
         auto n = ParseInt(v);
         if (!n) return e.Fail("lineSpacing must be a number");
         e.line_spacing_ = *n;
         return AttrResult::kOk;
       }},
      {"visible",
       [](E& e, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return e.Fail("visible must be 0 or 1");
         e.SetVisible(*b);
         return AttrResult::kOk;
       }},
      {"enabled",
       [](E& e, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return e.Fail("enabled must be 0 or 1");
         e.SetEnabled(*b);
         return AttrResult::kOk;
       }},
      {"checked",
       [](E& e, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return e.Fail("checked must be 0 or 1");
         e.SetChecked(*b);
         return AttrResult::kOk;
       }},
      {"tip",
       [](E& e, std::string_view v) {
         e.tooltip_ = platform::ToUtf16(v);
         return AttrResult::kOk;
       }},
      {"data",
       [](E& e, std::string_view v) {
         auto n = ParseInt(v);
         if (!n) return e.Fail("data must be a number");
         e.user_data_ = *n;
         return AttrResult::kOk;
       }},
      {"focusable", kAccepted},
      {"default",
       [](E& e, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return e.Fail("default must be 0 or 1");
         e.is_default_ = *b;
         return AttrResult::kOk;
       }},
      {"cancel",
       [](E& e, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return e.Fail("cancel must be 0 or 1");
         e.is_cancel_ = *b;
         return AttrResult::kOk;
       }},
      {"cursor",
       [](E& e, std::string_view v) {
         e.cursor_ = std::string(v);
         return AttrResult::kOk;
       }},
      {"cache", kAccepted},
      {"bkgndBlend", kAccepted},
  };
  auto it = kTable.find(name);
  if (it == kTable.end()) return AttrResult::kUnknown;
  return it->second(*this, value);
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
    previous = &child->rect_;
  }
}

void Element::PlaceAt(const Rect& rect) {
  rect_ = rect;
  LayoutChildren();
}

bool Element::Subscribe(EventKind kind, const void* key, EventHandler handler) {
  for (const Subscription& s : subscriptions_) {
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
  for (auto& handler : handlers) {
    handler(event);
    if (event.handled) break;
  }
  return event.handled;
}

void Element::OnClick() {
  Event event{EventKind::kCommand, this};
  FireEvent(event);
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
  style.font = font_.Over(base);
  bool hover = state_ & kStateHover;
  if (hover && font_hover_) style.font = font_hover_->Over(style.font);
  style.color = color_text_;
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
  ScopedClip clip(canvas, rect_);
  // Outside the damaged region: nothing to lay out or paint.
  if (canvas.ClipBounds().empty()) return;
  DrawSelf(canvas);
  DrawChildren(canvas);
  if (state_ & kStateFocus) DrawFocus(canvas);
}

void Element::DrawFocusRing(Canvas& canvas, const Rect& rect) {
  if (rect.width() < 3 || rect.height() < 3) return;
  // White dots over a dark halo, so the ring shows on dark and on light skins alike.
  canvas.StrokeRect(rect, {0, 0, 0, 153});
  canvas.StrokeRect(rect, {255, 255, 255, 255}, Canvas::Line::kDotted);
}

Element* Element::TooltipAt(int x, int y) {
  if (!visible_ || !rect_.Contains(x, y)) return nullptr;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (Element* found = (*it)->TooltipAt(x, y)) return found;
  }
  return tooltip_.empty() ? nullptr : this;
}

void Element::DrawSelf(Canvas& canvas) {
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
  return AcceptsMouse() && enabled() ? this : nullptr;
}

}  // namespace kivelo::toolkit
