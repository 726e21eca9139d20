// The first page: waits at least four seconds and for the module list, then enters the
// component page; a failed manifest request asks to retry or quit.
#pragma once

#include "ui/main_page.h"

namespace kivelo {
namespace toolkit {
class AnimateImage;
}  // namespace toolkit

class WaitingPage final : public MainPage {
 public:
  using MainPage::MainPage;
  void Attach(toolkit::UiWindow& window) override;
  void OnServiceReady() override;
  void OnUpdate(const InstallUpdate& update) override;
  void OnTimer(uint32_t id) override;

 private:
  void Leave();

  toolkit::AnimateImage* waiting_ = nullptr;
  bool minimum_wait_elapsed_ = false;
  bool manifest_ready_ = false;
};

}  // namespace kivelo
