// "animateimg": plays the frames of its skin (a frame strip) one after another, "speed" ms
// apart, on a timer of the window's thread. "autoStart" starts it when the window is made.
// Bound to the UI thread.
#pragma once

#include "toolkit/element.h"
#include "toolkit/timer.h"

namespace kivelo::toolkit {

class AnimateImage : public Element {
 public:
  using Element::Element;
  std::string_view tag() const override { return "animateimg"; }

  void Start();
  void Stop();
  bool playing() const { return timer_.running(); }
  int frame() const { return frame_; }
  int frame_count() const;
  void SetFrame(int frame);
  int speed_ms() const { return speed_ms_; }
  // Milliseconds between frames (more than 0); a playing animation goes on at the new speed.
  void SetSpeed(int ms);

  void OnCreated() override;

 protected:
  AttrResult ApplyAttribute(std::string_view name, std::string_view value) override;
  void DrawSkin(Canvas& canvas) override;

 private:
  void Tick();

  Timer timer_;
  int frame_ = 0;
  int speed_ms_ = 50;
  bool auto_start_ = false;
};

}  // namespace kivelo::toolkit
