// The progress page: the progress bar, its percentage and status line, and the slides. Entering
// it starts the run; a failure asks to retry, which starts the same request again.
#pragma once

#include <string>
#include <vector>

#include "engine/install_service.h"
#include "ui/main_page.h"

namespace kivelo {
namespace toolkit {
class AnimateImage;
class Progress;
}  // namespace toolkit

class ProgressPage final : public MainPage {
 public:
  using MainPage::MainPage;
  void Attach(toolkit::UiWindow& window) override;
  void OnUpdate(const InstallUpdate& update) override;
  void OnTimer(uint32_t id) override;
  // Closes the suite's running programs (asking first), gathers the run's request (the
  // directory edits, the start-on-boot check, the catalogue's selection), shows the page and
  // starts the run.
  void Enter() override;

 private:
  bool CloseRunningPrograms(const std::vector<std::u16string>& names);
  void ShowPercent(int percent);
  void StartSlides();
  void NextSlide();
  void StopSlides();

  toolkit::UiWindow* window_ = nullptr;
  toolkit::Progress* progress_ = nullptr;
  toolkit::Element* text_percent_ = nullptr;
  toolkit::Element* text_installing_ = nullptr;
  toolkit::Element* first_boot_ = nullptr;
  std::vector<toolkit::AnimateImage*> slides_;
  toolkit::Element* btn_min_ = nullptr;
  toolkit::Element* btn_close_ = nullptr;
  // What the run was started with; a retry starts it again.
  RunRequest request_;
};

}  // namespace kivelo
