// "tabctrl" with "page" children: shows one page at a time. Switching pages slides the new
// page in over "animateSteps" steps (0: at once), on a timer of the window's thread; the old
// page stays shown until the slide ends. No tab headers are drawn.
// Bound to the UI thread.
#pragma once

#include "toolkit/element.h"
#include "toolkit/timer.h"

namespace kivelo::toolkit {

class TabPage : public Element {
 public:
  using Element::Element;
  std::string_view tag() const override { return "page"; }
  const std::string& title() const { return title_; }

 protected:
  AttrResult ApplyAttribute(std::string_view name, std::string_view value) override;

 private:
  std::string title_;
};

class TabCtrl : public Element {
 public:
  // Milliseconds between two steps of the page slide.
  static constexpr unsigned kSlideStepMs = 15;

  using Element::Element;
  std::string_view tag() const override { return "tabctrl"; }

  int page_count() const;
  TabPage* page(int index) const;
  int cur_sel() const { return cur_sel_; }
  // Shows page `index`, sliding when "animateSteps" is set and the tab control is shown.
  // False for an index out of range.
  bool SetCurSel(int index);
  bool sliding() const { return slide_from_ >= 0; }
  // Steps of the running slide done so far (0 to animateSteps - 1).
  int slide_step() const { return slide_step_; }
  int animate_steps() const { return animate_steps_; }

  void OnCreated() override;
  Element* HitTest(int x, int y) override;

 protected:
  AttrResult ApplyAttribute(std::string_view name, std::string_view value) override;
  void LayoutChildren() override;
  void DrawChildren(Canvas& canvas) override;

 private:
  void SlideStep();
  void EndSlide();

  int cur_sel_ = 0;
  int animate_steps_ = 0;
  int tab_height_ = 0;
  int slide_from_ = -1;
  int slide_step_ = 0;
  Timer slide_timer_;
};

}  // namespace kivelo::toolkit
