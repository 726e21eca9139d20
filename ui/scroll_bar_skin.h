// The component list's scroll-bar skin, kind "newScrollbar" of the skin table: no arrows, the
// thumb in the upper (vertical) or left (horizontal) half of each image, the rail in the
// other half, and a nine-grid margin along the bar only. Bound to the UI thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/thread_checker.h"
#include "toolkit/skin.h"

namespace kivelo {

// Attributes: "srcVert" and "srcHorz" images (a failed load rejects the attribute), "states"
// (default 4), "margin" (the nine-grid margin along the bar).
class NewScrollbarSkin : public toolkit::ScrollBarSkin {
 public:
  static constexpr std::string_view kKind = "newScrollbar";

  explicit NewScrollbarSkin(toolkit::ImageLoader loader) : loader_(std::move(loader)) {}
  bool SetAttribute(std::string_view name, std::string_view value, std::string* why) override;
  int frame_count() const override { return states_; }
  void Draw(toolkit::Canvas& canvas, const toolkit::Rect& dest, int frame) override;

  // Empty for the arrows, the corner and the gripper (the bar has none).
  toolkit::Rect PartRect(int part, int state, bool vertical) const override;
  // Only when both images are loaded.
  void DrawPart(toolkit::Canvas& canvas, const toolkit::Rect& dest, int part, int state,
                bool vertical) const override;

 private:
  toolkit::ImageLoader loader_;
  std::shared_ptr<toolkit::Image> vert_;
  std::shared_ptr<toolkit::Image> horz_;
  int states_ = 4;
  int margin_ = 0;
  platform::ThreadChecker owner_{"NewScrollbarSkin", platform::ThreadChecker::Bind::kOnFirstUse};
};

}  // namespace kivelo
