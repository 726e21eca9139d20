#include "toolkit/controls.h"

#include <algorithm>

#include "deployment.h"
#include "platform/utf.h"
#include "toolkit/attr_parse.h"
#include "toolkit/canvas.h"
#include "toolkit/skin.h"
#include "toolkit/ui_window.h"

namespace kivelo::toolkit {

bool Caption::OnMousePress(int x, int y) {
  if (UiWindow* w = window()) w->OnCaptionPressed({x, y});
  return false;
}

void Img::SetImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  Invalidate();
}

void Img::DrawSkin(Canvas& canvas) {
  if (!image_) {
    Element::DrawSkin(canvas);
    return;
  }
  canvas.DrawImage(*image_, {0, 0, image_->width(), image_->height()}, rect_);
}

namespace {

// A key that activates `element` as a click would; true when it did.
bool ClickOnKey(Element& element, Key key, std::initializer_list<Key> keys) {
  if (!element.enabled() || std::find(keys.begin(), keys.end(), key) == keys.end()) return false;
  element.OnClick();
  return true;
}

}  // namespace

Button::Button(UiContext* context) : Element(context) {
  align_ = HAlign::kCenter;
  valign_ = VAlign::kMiddle;
  cursor_ = "hand";
}

bool Button::OnKey(Key key) { return ClickOnKey(*this, key, {Key::kSpace, Key::kReturn}); }

CheckBox::CheckBox(UiContext* context) : Element(context) { valign_ = VAlign::kMiddle; }

bool CheckBox::OnKey(Key key) { return ClickOnKey(*this, key, {Key::kSpace}); }

void CheckBox::OnClick() {
  SetChecked(!checked());
  Element::OnClick();
}

int CheckBox::BoxWidth() {
  return skin_ ? std::min(skin_->frame_size().width, client_rect().height()) : 0;
}

void CheckBox::DrawSkin(Canvas& canvas) {
  if (!skin_) return;
  // The box keeps its frame's size at the left, whatever the element's width.
  Rect client = client_rect();
  int box = BoxWidth();
  int box_h = std::min(skin_->frame_size().height, client.height());
  Rect dest = Rect::FromXywh(client.left, client.top + (client.height() - box_h) / 2, box, box_h);
  skin_->Draw(canvas, dest, Skin::FrameForState(state_, skin_->frame_count()));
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
  if (UiWindow* w = window()) w->OpenLink(Url());
  Element::OnClick();
}

std::string Link::Url() const {
  if (href_.starts_with('/'))
    return "https://" + platform::ToUtf8(deployment::kProductHost) + href_;
  return href_;
}

AttrResult Link::ApplyAttribute(std::string_view name, std::string_view value) {
  static const AttrTable<Link> kTable = {
      {"href",
       [](Link& l, std::string_view v) {
         l.href_ = std::string(v);
         return AttrResult::kOk;
       }},
  };
  auto it = kTable.find(name);
  return it != kTable.end() ? it->second(*this, value) : Element::ApplyAttribute(name, value);
}

Edit::Edit(UiContext* context) : Element(context) { valign_ = VAlign::kMiddle; }

AttrResult Edit::ApplyAttribute(std::string_view name, std::string_view value) {
  static const AttrTable<Edit> kTable = {
      {"readOnly",
       [](Edit& e, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return e.Fail("readOnly must be 0 or 1");
         e.read_only_ = *b;
         return AttrResult::kOk;
       }},
  };
  auto it = kTable.find(name);
  return it != kTable.end() ? it->second(*this, value) : Element::ApplyAttribute(name, value);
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
  value = std::clamp(value, min_, std::max(min_, max_));
  if (value == value_) return;
  value_ = value;
  Invalidate();
}

void Progress::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  value_ = std::clamp(value_, min_, max_);
  Invalidate();
}

int Progress::FilledWidth() const {
  if (max_ <= min_) return 0;
  return static_cast<int>(static_cast<int64_t>(rect_.width()) * (value_ - min_) / (max_ - min_));
}

AttrResult Progress::ApplyAttribute(std::string_view name, std::string_view value) {
  static const AttrTable<Progress> kTable = {
      {"bkgndSkin",
       [](Progress& p, std::string_view v) {
         p.bkgnd_skin_ = p.LookUpSkin(v);
         return p.bkgnd_skin_ ? AttrResult::kOk : AttrResult::kBadValue;
       }},
      {"posSkin",
       [](Progress& p, std::string_view v) {
         p.pos_skin_ = p.LookUpSkin(v);
         return p.pos_skin_ ? AttrResult::kOk : AttrResult::kBadValue;
       }},
      {"showPercent",
       [](Progress& p, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return p.Fail("showPercent must be 0 or 1");
         p.show_percent_ = *b;
         return AttrResult::kOk;
       }},
      {"min",
       [](Progress& p, std::string_view v) {
         auto n = ParseInt(v);
         if (!n) return p.Fail("min must be a number");
         p.SetRange(*n, p.max_);
         return AttrResult::kOk;
       }},
      {"max",
       [](Progress& p, std::string_view v) {
         auto n = ParseInt(v);
         if (!n) return p.Fail("max must be a number");
         p.SetRange(p.min_, *n);
         return AttrResult::kOk;
       }},
      {"value",
       [](Progress& p, std::string_view v) {
         auto n = ParseInt(v);
         if (!n) return p.Fail("value must be a number");
         p.SetValue(*n);
         return AttrResult::kOk;
       }},
  };
  auto it = kTable.find(name);
  return it != kTable.end() ? it->second(*this, value) : Element::ApplyAttribute(name, value);
}

void Progress::DrawSkin(Canvas& canvas) {
  Element::DrawSkin(canvas);
  if (bkgnd_skin_) bkgnd_skin_->Draw(canvas, rect_, 0);
  int filled = FilledWidth();
  if (pos_skin_ && filled > 0)
    pos_skin_->Draw(canvas, Rect::FromXywh(rect_.left, rect_.top, filled, rect_.height()), 0);
  if (show_percent_) {
    int range = max_ - min_;
    int percent = range > 0 ? (value_ - min_) * 100 / range : 0;
    canvas.DrawText(rect_, std::to_string(percent) + "%", [&] {
      TextStyle s = CurrentTextStyle();
      s.align = HAlign::kCenter;
      s.valign = VAlign::kMiddle;
      return s;
    }());
  }
}

}  // namespace kivelo::toolkit
