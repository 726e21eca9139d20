// Skins: named pictures that elements draw themselves with, defined once in the skin table
// ("values:skin") and referenced by name.
//   imgframe / imglist: one image cut into `states` frames (side by side, or stacked with
//     vertical="1"), a frame stretched to the element, with an optional nine-grid `margin`;
//   newScrollbar: the scroll-bar skin of the component list (NewScrollbarSkin).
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

// Loads an image by its resource name ("png:png_btn_ok_png"); null when there is none.
using ImageLoader = std::function<std::shared_ptr<Image>(std::string_view name)>;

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

  ImageLoader loader_;
  std::string src_;
  int states_ = 1;
  bool vertical_ = false;
  Rect margin_;
  std::shared_ptr<Image> image_;
  bool load_tried_ = false;
};

// The component list's scroll-bar skin: "srcVert" and "srcHorz" images (a failed load rejects
// the attribute), "states" (default 4), "margin" (the nine-grid margin along the bar).
class NewScrollbarSkin : public Skin {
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

  explicit NewScrollbarSkin(ImageLoader loader) : loader_(std::move(loader)) {}
  bool SetAttribute(std::string_view name, std::string_view value, std::string* why) override;
  int frame_count() const override { return states_; }
  void Draw(Canvas& canvas, const Rect& dest, int frame) override;

  // The part's rectangle within the vertical or horizontal image; empty for the arrows, the
  // corner and the gripper (the bar has none) and when the image is missing.
  Rect PartRect(int part, int state, bool vertical) const;
  // Draws a part, stretched along the bar with the margin kept at its two ends. Only when
  // both images are loaded.
  void DrawPart(Canvas& canvas, const Rect& dest, int part, int state, bool vertical) const;

 private:
  ImageLoader loader_;
  std::shared_ptr<Image> vert_;
  std::shared_ptr<Image> horz_;
  int states_ = 4;
  int margin_ = 0;
};

// The skin kinds the skin table may use, by element name ("imgframe", "imglist",
// "newScrollbar"); null for an unknown kind.
std::unique_ptr<Skin> CreateSkin(std::string_view kind, const ImageLoader& loader);

}  // namespace kivelo::toolkit
