// Skins: named pictures that elements draw themselves with, defined once in the skin table
// ("values:skin") and referenced by name.
//   imgframe / imglist: one image cut into `states` frames (side by side, or stacked with
//     vertical="1"), a frame stretched to the element, with an optional nine-grid `margin`.
// A program adds kinds of its own through UiContext::Options::skin_classes; a scroll-bar skin
// implements ScrollBarSkin.
// Images are loaded when first drawn; a skin whose image is missing draws nothing and says so
// once on stderr. Bound to the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/geometry.h"
#include "toolkit/image.h"

namespace kivelo::toolkit {

class Canvas;

// Loads an image by its resource name ("png:ok_button"); null when there is none.
using ImageLoader = std::function<std::shared_ptr<Image>(std::string_view name)>;

class ScrollBarSkin;

class Skin {
 public:
  virtual ~Skin() = default;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // From the skin table; false with the reason in `why` for an unknown attribute or a bad value.
  virtual bool SetAttribute(std::string_view name, std::string_view value, std::string* why) = 0;
  virtual int frame_count() const { return 1; }
  // Size of one frame in image pixels; empty when the image is missing.
  virtual Size frame_size() { return {}; }
  // Draws frame `frame` (0 when out of range) stretched into `dest`.
  virtual void Draw(Canvas& canvas, const Rect& dest, int frame) = 0;
  // The part of `dest` that frame `frame` may paint (an animation's frames cover little of
  // their rectangle); found without decoding.
  virtual Rect PaintedRect(const Rect& dest, int /*frame*/) { return dest; }
  // Drops decoded pixels that drawing can make again (an animation that stopped).
  virtual void ReleaseDecoded() {}
  // This skin as a scroll bar's parts; null for a skin that is not one.
  virtual ScrollBarSkin* AsScrollBar() { return nullptr; }

  // The frame that shows an element state (StateBits): normal 0, hover 1, pressed 2, disabled
  // 3; a checked element uses the second half of an 8-frame skin. A state the skin has no
  // frame for shows frame 0.
  static int FrameForState(uint32_t state, int frame_count);

 private:
  std::string name_;
};

class ImageSkin : public Skin {
 public:
  explicit ImageSkin(ImageLoader loader) : loader_(std::move(loader)) {}
  bool SetAttribute(std::string_view name, std::string_view value, std::string* why) override;
  int frame_count() const override { return states_; }
  Size frame_size() override;
  void Draw(Canvas& canvas, const Rect& dest, int frame) override;
  Rect PaintedRect(const Rect& dest, int frame) override;
  void ReleaseDecoded() override;

  // The source rectangle of frame `frame` within the image.
  Rect FrameRect(int frame);

 private:
  Image* image();
  void SetSource(std::string src);

  ImageLoader loader_;
  std::string src_;
  int states_ = 1;
  bool vertical_ = false;
  Rect margin_;
  std::shared_ptr<Image> image_;
  bool load_tried_ = false;
};

// A skin that draws a scroll bar part by part (the list view's "sbSkin").
class ScrollBarSkin : public Skin {
 public:
  // Scroll-bar parts. Add new values only at the end; the numbers are stable.
  enum Part : int {
    kLineUp = 0,
    kLineDown = 1,
    kRailBefore = 2,  // the track before the thumb
    kRailAfter = 3,   // the track after the thumb
    kThumb = 5,
    kCorner = 10,
    kGripper = 11,
  };

  ScrollBarSkin* AsScrollBar() override { return this; }

  // The part's rectangle within the vertical or horizontal image; empty for a part the skin
  // does not draw and when its image is missing.
  virtual Rect PartRect(int part, int state, bool vertical) const = 0;
  // Draws a part stretched into `dest`; nothing when the skin cannot draw it.
  virtual void DrawPart(Canvas& canvas, const Rect& dest, int part, int state,
                        bool vertical) const = 0;
};

// The built-in skin kinds, by element name of the skin table ("imgframe", "imglist"); null
// for an unknown kind.
std::unique_ptr<Skin> CreateSkin(std::string_view kind, const ImageLoader& loader);

}  // namespace kivelo::toolkit
