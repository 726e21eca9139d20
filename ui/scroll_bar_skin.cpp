/*
 * Cuts the thumb and rail of a scroll bar out of two strip images, one per direction, and paints
 * them stretched to the target. SetAttribute fills in the images, the state count and the margin.
 * DrawPart asks PartRect for the source cell and paints it; nothing is drawn until both images are
 * set, even for a bar that needs only one. Draw is the thumb-only entry.
 */
#include "ui/scroll_bar_skin.h"

#include "toolkit/attr_table.h"
#include "toolkit/canvas.h"

namespace kivelo {

using toolkit::Rect;

bool NewScrollbarSkin::SetAttribute(std::string_view name, std::string_view value,
                                    std::string* why) {
  using S = NewScrollbarSkin;
  // An image that does not load rejects the attribute: a bar without images draws nothing.
  auto image = [](std::shared_ptr<toolkit::Image> S::*member) {
    return [member](S& s, std::string_view v, std::string* why) {
      auto img = s.loader_ ? s.loader_(v) : nullptr;
      if (!img) return toolkit::RejectValue(why, "image \"" + std::string(v) + "\" is missing");
      s.*member = std::move(img);
      return true;
    };
  };
  static const toolkit::AttrTable<S> kTable = {
      {"srcVert", image(&S::vert_)},
      {"srcHorz", image(&S::horz_)},
      toolkit::IntAttr("states", &S::states_, 1),
      toolkit::IntAttr("margin", &S::margin_, 0),
  };
  // False with a reason in `why` for an unknown name; a rejected image leaves the previous one in
  // place.
  const auto* set = kTable.Find(name);
  return set ? (*set)(*this, value, why) : toolkit::RejectValue(why, "unknown skin attribute");
}

// The states lie across the vertical image and down the horizontal one. With 4 states, a vertical
// image of 40 x 60 has cells of 10 x 30, so the rail in state 2 is at x 20, y 30. A state out of
// range uses cell 0.
Rect NewScrollbarSkin::PartRect(int part, int state, bool vertical) const {
  if (part == kLineUp || part == kLineDown || part == kCorner || part == kGripper) return {};
  const toolkit::Image* img = vertical ? vert_.get() : horz_.get();
  if (!img) return {};
  if (state < 0 || state >= states_) state = 0;
  bool rail = part == kRailBefore || part == kRailAfter;
  if (vertical) {
    int w = img->width() / states_;
    int h = img->height() / 2;
    return Rect::FromXywh(state * w, rail ? h : 0, w, h);
  }
  int w = img->width() / 2;
  int h = img->height() / states_;
  return Rect::FromXywh(rail ? w : 0, state * h, w, h);
}

void NewScrollbarSkin::DrawPart(toolkit::Canvas& canvas, const Rect& dest, int part, int state,
                                bool vertical) const {
  owner_.Check();
  if (!vert_ || !horz_) return;
  Rect source = PartRect(part, state, vertical);
  if (source.empty()) return;
  Rect margin = vertical ? Rect{0, margin_, 0, margin_} : Rect{margin_, 0, margin_, 0};
  canvas.DrawImage(vertical ? *vert_ : *horz_, source, dest, margin);
}

// The direction comes from the shape of `dest`: a square counts as vertical.
void NewScrollbarSkin::Draw(toolkit::Canvas& canvas, const Rect& dest, int frame) {
  owner_.Check();
  DrawPart(canvas, dest, kThumb, frame, dest.height() >= dest.width());
}

}  // namespace kivelo
