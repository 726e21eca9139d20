#include "toolkit/skin.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "toolkit/attr_parse.h"
#include "toolkit/canvas.h"
#include "toolkit/state.h"

namespace kivelo::toolkit {
namespace {

template <typename T>
using SkinSetter = bool (*)(T&, std::string_view value, std::string* why);

template <typename T>
using SkinTable = std::unordered_map<std::string_view, SkinSetter<T>>;

bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

}  // namespace

int Skin::FrameForState(uint32_t state, int frame_count) {
  int frame = 0;
  if (state & kStateDisabled)
    frame = 3;
  else if (state & kStatePushDown)
    frame = 2;
  else if (state & kStateHover)
    frame = 1;
  if ((state & kStateCheck) && frame_count >= 8) frame += 4;
  if (frame >= frame_count) frame = (state & kStateCheck) && frame_count >= 8 ? 4 : 0;
  return frame;
}

// ImageSkin ---------------------------------------------------------------------------------

bool ImageSkin::SetAttribute(std::string_view name, std::string_view value, std::string* why) {
  static const SkinTable<ImageSkin> kTable = {
      {"src",
       [](ImageSkin& s, std::string_view v, std::string*) {
         s.src_ = std::string(v);
         s.image_.reset();
         s.load_tried_ = false;
         return true;
       }},
      {"states",
       [](ImageSkin& s, std::string_view v, std::string* why) {
         auto n = ParseInt(v);
         if (!n || *n < 1) return Fail(why, "states must be a positive number");
         s.states_ = *n;
         return true;
       }},
      {"vertical",
       [](ImageSkin& s, std::string_view v, std::string* why) {
         auto b = ParseBool(v);
         if (!b) return Fail(why, "vertical must be 0 or 1");
         s.vertical_ = *b;
         return true;
       }},
      {"margin",
       [](ImageSkin& s, std::string_view v, std::string* why) {
         auto m = ParseMargin(v);
         if (!m) return Fail(why, "margin must be 1, 2 or 4 amounts");
         s.margin_ = *m;
         return true;
       }},
  };
  auto it = kTable.find(name);
  if (it == kTable.end()) return Fail(why, "unknown skin attribute");
  return it->second(*this, value, why);
}

Image* ImageSkin::image() {
  if (!load_tried_) {
    load_tried_ = true;
    image_ = loader_ ? loader_(src_) : nullptr;
    if (!image_)
      std::fprintf(stderr, "toolkit: skin \"%s\": image \"%s\" is missing\n", name().c_str(),
                   src_.c_str());
  }
  return image_.get();
}

Rect ImageSkin::FrameRect(int frame) {
  Image* img = image();
  if (!img) return {};
  if (frame < 0 || frame >= states_) frame = 0;
  if (vertical_) {
    int h = img->height() / states_;
    return Rect::FromXywh(0, frame * h, img->width(), h);
  }
  int w = img->width() / states_;
  return Rect::FromXywh(frame * w, 0, w, img->height());
}

Size ImageSkin::frame_size() {
  Rect r = FrameRect(0);
  return {r.width(), r.height()};
}

void ImageSkin::Draw(Canvas& canvas, const Rect& dest, int frame) {
  Image* img = image();
  if (!img) return;
  canvas.DrawImage(*img, FrameRect(frame), dest, margin_);
}

Rect ImageSkin::PaintedRect(const Rect& dest, int frame) {
  Image* img = image();
  if (!img || dest.empty()) return {};
  Rect source = FrameRect(frame);
  Rect area = img->VisibleArea(source);
  if (area.empty() || source.empty()) return {};
  if (area == source) return dest;
  // Mapped into `dest` outwards; stretching filters reach a pixel further.
  const double sx = double(dest.width()) / source.width();
  const double sy = double(dest.height()) / source.height();
  const int pad = sx == 1 && sy == 1 ? 0 : 1;
  Rect mapped{dest.left + int(std::floor((area.left - source.left) * sx)) - pad,
              dest.top + int(std::floor((area.top - source.top) * sy)) - pad,
              dest.left + int(std::ceil((area.right - source.left) * sx)) + pad,
              dest.top + int(std::ceil((area.bottom - source.top) * sy)) + pad};
  return mapped.Intersect(dest);
}

void ImageSkin::ReleaseDecoded() {
  if (image_) image_->ReleaseDecoded();
}

// NewScrollbarSkin --------------------------------------------------------------------------

bool NewScrollbarSkin::SetAttribute(std::string_view name, std::string_view value,
                                    std::string* why) {
  static const SkinTable<NewScrollbarSkin> kTable = {
      {"srcVert",
       [](NewScrollbarSkin& s, std::string_view v, std::string* why) {
         auto img = s.loader_ ? s.loader_(v) : nullptr;
         if (!img) return Fail(why, "image \"" + std::string(v) + "\" is missing");
         s.vert_ = std::move(img);
         return true;
       }},
      {"srcHorz",
       [](NewScrollbarSkin& s, std::string_view v, std::string* why) {
         auto img = s.loader_ ? s.loader_(v) : nullptr;
         if (!img) return Fail(why, "image \"" + std::string(v) + "\" is missing");
         s.horz_ = std::move(img);
         return true;
       }},
      {"states",
       [](NewScrollbarSkin& s, std::string_view v, std::string* why) {
         auto n = ParseInt(v);
         if (!n || *n < 1) return Fail(why, "states must be a positive number");
         s.states_ = *n;
         return true;
       }},
      {"margin",
       [](NewScrollbarSkin& s, std::string_view v, std::string* why) {
         auto n = ParseInt(v);
         if (!n || *n < 0) return Fail(why, "margin must be a number");
         s.margin_ = *n;
         return true;
       }},
  };
  auto it = kTable.find(name);
  if (it == kTable.end()) return Fail(why, "unknown skin attribute");
  return it->second(*this, value, why);
}

Rect NewScrollbarSkin::PartRect(int part, int state, bool vertical) const {
  if (part == kLineUp || part == kLineDown || part == kCorner || part == kGripper) return {};
  const Image* img = vertical ? vert_.get() : horz_.get();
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

void NewScrollbarSkin::DrawPart(Canvas& canvas, const Rect& dest, int part, int state,
                                bool vertical) const {
  if (!vert_ || !horz_) return;
  Rect source = PartRect(part, state, vertical);
  if (source.empty()) return;
  Rect margin = vertical ? Rect{0, margin_, 0, margin_} : Rect{margin_, 0, margin_, 0};
  canvas.DrawImage(vertical ? *vert_ : *horz_, source, dest, margin);
}

void NewScrollbarSkin::Draw(Canvas& canvas, const Rect& dest, int frame) {
  DrawPart(canvas, dest, kThumb, frame, dest.height() >= dest.width());
}

std::unique_ptr<Skin> CreateSkin(std::string_view kind, const ImageLoader& loader) {
  if (kind == "imgframe" || kind == "imglist") return std::make_unique<ImageSkin>(loader);
  if (kind == "newScrollbar") return std::make_unique<NewScrollbarSkin>(loader);
  return nullptr;
}

}  // namespace kivelo::toolkit
