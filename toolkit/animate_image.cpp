#include "toolkit/animate_image.h"

#include "toolkit/attr_parse.h"
#include "toolkit/skin.h"

namespace kivelo::toolkit {

int AnimateImage::frame_count() const { return skin_ ? skin_->frame_count() : 0; }

void AnimateImage::Start() {
  if (playing()) return;
  timer_.Start(static_cast<unsigned>(speed_ms_), [this] { Tick(); });
}

void AnimateImage::Stop() { timer_.Stop(); }

void AnimateImage::SetFrame(int frame) {
  int count = frame_count();
  frame_ = count > 0 ? ((frame % count) + count) % count : 0;
  Invalidate();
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

void AnimateImage::DrawSkin(cairo_t* cr) {
  if (skin_) skin_->Draw(cr, rect_, frame_);
}

}  // namespace kivelo::toolkit
