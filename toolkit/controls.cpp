/*
 * Gives the leaf elements their own response to keys, clicks, attributes and painting on top of
 * Element. Activating keys end in OnClick, where a class does its own action first and then calls
 * Element::OnClick, which fires kCommand. Attribute names go to the class's static table first and
 * on to Element when the table does not know them. Painting overrides DrawSkin or DrawContent, the
 * two steps Element::DrawSelf runs for skin and text.
 */
#include "toolkit/controls.h"

#include <algorithm>

#include "toolkit/attr_table.h"
#include "toolkit/canvas.h"
#include "toolkit/skin.h"
#include "toolkit/ui_context.h"
#include "toolkit/ui_window.h"

namespace kivelo::toolkit {

bool Caption::OnMousePress(int x, int y) {
  if (UiWindow* w = window()) w->OnCaptionPressed({x, y});
  return false;
}

// The picture is stretched to the element, so a new one changes no layout and a repaint is enough.
void Img::SetImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  Invalidate();
}

void Img::DrawSkin(Canvas& canvas) {
  if (!image_) {
    Element::DrawSkin(canvas);
    return;
  }
  canvas.DrawImage(*image_, {0, 0, image_->width(), image_->height()}, rect());
}

namespace {

// A key that activates `element` as a click would; true when it did.
bool ClickOnKey(Element& element, Key key, std::initializer_list<Key> keys) {
  // False also for a disabled element, so the key counts as unused and the caller can offer it
  // elsewhere.
  if (!element.enabled() || std::find(keys.begin(), keys.end(), key) == keys.end()) return false;
  element.OnClick();
  return true;
}

}  // namespace

Button::Button(UiContext* context) : Element(context) {
  set_align(HAlign::kCenter);
  set_valign(VAlign::kMiddle);
  set_cursor("hand");
}

bool Button::OnKey(Key key) { return ClickOnKey(*this, key, {Key::kSpace, Key::kReturn}); }

CheckBox::CheckBox(UiContext* context) : Element(context) { set_valign(VAlign::kMiddle); }

bool CheckBox::OnKey(Key key) { return ClickOnKey(*this, key, {Key::kSpace}); }

void CheckBox::OnClick() {
  // Flipped before kCommand fires, so a command handler reads the new tick; kStateChanged has
  // already gone out by then.
  SetChecked(!checked());
  Element::OnClick();
}

int CheckBox::BoxWidth() {
  // Capped by the client height: a frame 16 wide in a client area 12 high gives 12. Zero without a
  // skin, which also drops the gap before the text.
  return skin() ? std::min(skin()->frame_size().width, client_rect().height()) : 0;
}

void CheckBox::DrawSkin(Canvas& canvas) {
  if (!skin()) return;
  // The box keeps its frame's size at the left, whatever the element's width.
  Rect client = client_rect();
  int box = BoxWidth();
  int box_h = std::min(skin()->frame_size().height, client.height());
  Rect dest = Rect::FromXywh(client.left, client.top + (client.height() - box_h) / 2, box, box_h);
  skin()->Draw(canvas, dest, Skin::FrameForState(state(), skin()->frame_count()));
}

void CheckBox::DrawContent(Canvas& canvas) {
  if (text_utf8().empty()) return;
  Rect client = client_rect();
  int box = BoxWidth();
  // The gap keeps the text clear of the box's edge.
  Rect text_box{client.left + box + (box ? 4 : 0), client.top, client.right, client.bottom};
  canvas.DrawText(text_box, text_utf8(), CurrentTextStyle());
}

bool Link::OnKey(Key key) { return ClickOnKey(*this, key, {Key::kSpace, Key::kReturn}); }

void Link::OnClick() {
  // The link is opened before kCommand fires, so a handler that marks the event handled does not
  // stop it.
  if (UiWindow* w = window()) w->OpenLink(Url());
  Element::OnClick();
}

std::string Link::Url() const {
  if (href_.starts_with('/') && context()) return context()->link_origin() + href_;
  return href_;
}

AttrResult Link::ApplyAttribute(std::string_view name, std::string_view value) {
  static const AttrTable<Link> kTable = {TextAttr("href", &Link::href_)};
  // Any result but kUnknown is final: a refused value is reported, not tried again on Element.
  AttrResult result = ApplyFrom(kTable, *this, name, value);
  return result == AttrResult::kUnknown ? Element::ApplyAttribute(name, value) : result;
}

Edit::Edit(UiContext* context) : Element(context) { set_valign(VAlign::kMiddle); }

AttrResult Edit::ApplyAttribute(std::string_view name, std::string_view value) {
  static const AttrTable<Edit> kTable = {BoolAttr("readOnly", &Edit::read_only_)};
  AttrResult result = ApplyFrom(kTable, *this, name, value);
  return result == AttrResult::kUnknown ? Element::ApplyAttribute(name, value) : result;
}

void Edit::DrawContent(Canvas& canvas) {
  // The text sits a little inside the border.
  if (text_utf8().empty()) return;
  TextStyle style = CurrentTextStyle();
  if (read_only_) {
    style.ellipsis = true;
    style.elide_middle = true;
  }
  canvas.DrawText(client_rect().Deflated(3, 0, 3, 0), text_utf8(), style);
}

void Progress::SetValue(int value) {
  // The inner max keeps the bounds in order, as std::clamp requires. A value that clamps to the
  // current one, such as 300 after 250 in 0 to 100, causes no notice or repaint.
  value = std::clamp(value, min_, std::max(min_, max_));
  if (value == value_) return;
  value_ = value;
  NotifyAccessible(AccessibleChange::kValue);
  Invalidate();
}

void Progress::SetRange(int min, int max) {
  min_ = min;
  // A max below min collapses the range to min. From 0 to 100, setting min to 200 gives 200 to
  // 200, and max 300 then opens it to 200 to 300.
  max_ = std::max(min, max);
  value_ = std::clamp(value_, min_, max_);
  NotifyAccessible(AccessibleChange::kValue);
  Invalidate();
}

int Progress::FilledWidth() const {
  if (max_ <= min_) return 0;
  // Multiplied before dividing, in 64 bits so the product does not overflow, and rounded down:
  // width 200 at 1 of 0 to 3 fills 66.
  return static_cast<int>(static_cast<int64_t>(rect().width()) * (value_ - min_) / (max_ - min_));
}

AttrResult Progress::ApplyAttribute(std::string_view name, std::string_view value) {
  using P = Progress;
  static const AttrTable<P> kTable = {
      SkinAttr("bkgndSkin", &P::bkgnd_skin_),
      SkinAttr("posSkin", &P::pos_skin_),
      BoolAttr("showPercent", &P::show_percent_),
      IntAttr("min", [](P& p, int n) { p.SetRange(n, p.max_); }),
      IntAttr("max", [](P& p, int n) { p.SetRange(p.min_, n); }),
      IntAttr("value", &P::SetValue),
  };
  AttrResult result = ApplyFrom(kTable, *this, name, value);
  return result == AttrResult::kUnknown ? Element::ApplyAttribute(name, value) : result;
}

void Progress::DrawSkin(Canvas& canvas) {
  Element::DrawSkin(canvas);
  if (bkgnd_skin_) bkgnd_skin_->Draw(canvas, rect(), 0);
  int filled = FilledWidth();
  if (pos_skin_ && filled > 0)
    pos_skin_->Draw(canvas, Rect::FromXywh(rect().left, rect().top, filled, rect().height()), 0);
  if (show_percent_) {
    int range = max_ - min_;
    // Measured from min_, not from zero: 100 in 50 to 250 shows 25%. An empty range shows 0%
    // instead of dividing by zero.
    int percent = range > 0 ? (value_ - min_) * 100 / range : 0;
    canvas.DrawText(rect(), std::to_string(percent) + "%", [&] {
      TextStyle s = CurrentTextStyle();
      s.align = HAlign::kCenter;
      s.valign = VAlign::kMiddle;
      return s;
    }());
  }
}

}  // namespace kivelo::toolkit
