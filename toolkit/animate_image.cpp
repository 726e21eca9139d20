/*
 * Advances a frame index on a timer and repaints only the area that changes. Start arms the timer,
 * each tick goes through SetFrame, which wraps the index and invalidates part of the window, and
 * DrawSkin paints the skin at that index. The skin may be null, so each use checks it first.
 */
#include "toolkit/animate_image.h"

#include <algorithm>

#include "toolkit/attr_table.h"
#include "toolkit/skin.h"
#include "toolkit/ui_window.h"

namespace kivelo::toolkit {

int AnimateImage::frame_count() const { return skin() ? skin()->frame_count() : 0; }

void AnimateImage::Start() {
  if (playing()) return;
  timer_.Start(static_cast<unsigned>(speed_ms_), [this] { Tick(); });
}

void AnimateImage::Stop() {
  timer_.Stop();
  // A stopped animation keeps no decoded frames; they decode again if it starts again.
  if (skin()) skin()->ReleaseDecoded();
}

void AnimateImage::SetFrame(int frame) {
  int count = frame_count();
  int old = frame_;
  // The second % handles negative input: with 5 frames, -1 gives (-1 + 5) % 5 = 4, and 7 gives 2.
  frame_ = count > 0 ? ((frame % count) + count) % count : 0;
  // The index is already stored here, so a hidden element shows the right frame once it is drawn
  // again.
  if (!skin() || !IsVisibleInTree()) return;
  // Only where the old frame or the new one paints.
  Rect before = skin()->PaintedRect(rect(), old);
  Rect after = skin()->PaintedRect(rect(), frame_);
  Rect changed =
      before.empty() ? after
      : after.empty()
          ? before
          : Rect{std::min(before.left, after.left), std::min(before.top, after.top),
                 std::max(before.right, after.right), std::max(before.bottom, after.bottom)};
  if (UiWindow* w = window(); w && !changed.empty()) w->Invalidate(changed);
}

void AnimateImage::Tick() { SetFrame(frame_ + 1); }

void AnimateImage::OnCreated() {
  if (auto_start_) Start();
}

AttrResult AnimateImage::ApplyAttribute(std::string_view name, std::string_view value) {
  using A = AnimateImage;
  static const AttrTable<A> kTable = {
      IntAttr("speed", &A::SetSpeed, 1, "a positive number of milliseconds"),
      BoolAttr("autoStart", &A::auto_start_),
  };
  AttrResult result = ApplyFrom(kTable, *this, name, value);
  return result == AttrResult::kUnknown ? Element::ApplyAttribute(name, value) : result;
}

void AnimateImage::SetSpeed(int ms) {
  speed_ms_ = ms;
  // The timer took its interval in Start, so a new speed needs a restart; frame_ is untouched and
  // playback goes on from the same frame.
  if (playing()) {
    Stop();
    Start();
  }
}

void AnimateImage::DrawSkin(Canvas& canvas) {
  if (skin()) skin()->Draw(canvas, rect(), frame_);
}

}  // namespace kivelo::toolkit
