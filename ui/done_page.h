// The completion page: the reports go out and the finish button starts the product.
#pragma once

#include "ui/main_page.h"

namespace kivelo {
namespace toolkit {
class AnimateImage;
}  // namespace toolkit

class DonePage final : public MainPage {
 public:
  using MainPage::MainPage;
  void Attach(toolkit::UiWindow& window) override;
  void OnUpdate(const InstallUpdate& update) override;

 private:
  toolkit::AnimateImage* finished_ = nullptr;
  toolkit::Element* btn_min_ = nullptr;
  toolkit::Element* btn_close_ = nullptr;
};

}  // namespace kivelo
