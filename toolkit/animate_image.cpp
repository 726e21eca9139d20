#include "toolkit/animate_image.h"

#include <algorithm>

#include "toolkit/attr_parse.h"
#include "toolkit/skin.h"
#include "toolkit/ui_window.h"

namespace kivelo::toolkit {

int AnimateImage::frame_count() const { return skin_ ? skin_->frame_count() : 0; }

void AnimateImage::Start() {
  if (playing()) return;
  timer_.Start(static_cast<unsigned>(speed_ms_), [this] { Tick(); });
}

void AnimateImage::Stop() {
  timer_.Stop();
  // A stopped animation keeps no decoded frames; they decode again if it starts again.
  if (skin_) skin_->ReleaseDecoded();
}

void AnimateImage::SetFrame(int frame) {
  int count = frame_count();
  int old = frame_;
  frame_ = count > 0 ? ((frame % count) + count) % count : 0;
  if (!skin_ || !IsVisibleInTree()) return;
  // Only where the old frame or the new one paints.
  Rect before = skin_->PaintedRect(rect_, old);
  Rect after = skin_->PaintedRect(rect_, frame_);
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
  static const AttrTable<AnimateImage> kTable = {
      {"speed",
       [](AnimateImage& a, std::string_view v) {
         auto n = ParseInt(v);
         if (!n || *n <= 0) return a.Fail("speed must be a positive number of milliseconds");
         a.speed_ms_ = *n;
         if (a.playing()) {
           a.Stop();
           a.Start();
         }
         return AttrResult::kOk;
       }},
      {"autoStart",
       [](AnimateImage& a, std::string_view v) {
         auto b = ParseBool(v);
         if (!b) return a.Fail("autoStart must be 0 or 1");
         a.auto_start_ = *b;
         return AttrResult::kOk;
       }},
  };
  auto it = kTable.find(name);
  return it != kTable.end() ? it->second(*this, value) : Element::ApplyAttribute(name, value);
}

void AnimateImage::DrawSkin(Canvas& canvas) {
  if (skin_) skin_->Draw(canvas, rect_, frame_);
}

}  // namespace kivelo::toolkit
