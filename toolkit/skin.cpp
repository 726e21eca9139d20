/*
 * Draws pictures cut from one image into equal frames. SetAttribute fills in the source and the
 * cutting rules; the first call that needs the image loads it through the loader, and FrameRect
 * then gives the source rectangle that Draw and PaintedRect share. FrameForState only turns state
 * bits into a frame number and needs no image.
 */
#include "toolkit/skin.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "toolkit/attr_table.h"
#include "toolkit/canvas.h"
#include "toolkit/state.h"

namespace kivelo::toolkit {

// Disabled beats pressed, and pressed beats hover. With 8 frames, checked plus hover gives 1 + 4 =
// 5; with 4 frames the check bit is ignored. Disabled on a 3-frame skin falls back to 0.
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
  using S = ImageSkin;
  static const AttrTable<S> kTable = {
      TextAttr("src", &S::SetSource),
      IntAttr("states", &S::states_, 1),
      BoolAttr("vertical", &S::vertical_),
      RectAttr("margin", &S::margin_),
  };
  const auto* set = kTable.Find(name);
  return set ? (*set)(*this, value, why) : RejectValue(why, "unknown skin attribute");
}

void ImageSkin::SetSource(std::string src) {
  src_ = std::move(src);
  // Both resets are needed: the next image() call must load the new source even when the old one
  // was missing.
  image_.reset();
  load_tried_ = false;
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
    // Rounds down: an image 100 pixels high with 3 states gives 33-pixel frames at 0, 33 and 66,
    // and the last row belongs to no frame.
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
  // With a source from 100 to 200, a visible area from 110 to 120 and a `dest` 200 wide from 0, sx
  // is 2: left becomes 20 - 1 = 19 and right 40 + 1 = 41.
  Rect mapped{dest.left + int(std::floor((area.left - source.left) * sx)) - pad,
              dest.top + int(std::floor((area.top - source.top) * sy)) - pad,
              dest.left + int(std::ceil((area.right - source.left) * sx)) + pad,
              dest.top + int(std::ceil((area.bottom - source.top) * sy)) + pad};
  return mapped.Intersect(dest);
}

void ImageSkin::ReleaseDecoded() {
  // Tests image_ itself, not image(), so releasing never triggers a load.
  if (image_) image_->ReleaseDecoded();
}

std::unique_ptr<Skin> CreateSkin(std::string_view kind, const ImageLoader& loader) {
  if (kind == "imgframe" || kind == "imglist") return std::make_unique<ImageSkin>(loader);
  return nullptr;
}

}  // namespace kivelo::toolkit
