// The component page: the component list, the licence and start-on-boot checks, the folding
// install-directory panel and the install button, which enters the resource page when a
// wallpaper or game directory is to be asked, else the progress page.
#pragma once

#include "ui/main_page.h"

namespace kivelo {
namespace toolkit {
class TabCtrl;
}  // namespace toolkit

class ModulePage final : public MainPage {
 public:
  using MainPage::MainPage;
  void Attach(toolkit::UiWindow& window) override;
  void OnServiceReady() override;
  // Shows the page with the list filled and the directories' start values.
  void Enter() override;
  // Binds the rows in view again and redraws the list.
  void OnRefreshList() override;

 private:
  void OnInstallNow();

  toolkit::UiWindow* window_ = nullptr;
  toolkit::Element* install_button_ = nullptr;
  toolkit::Element* read_info_ = nullptr;
  toolkit::TabCtrl* tab_config_ = nullptr;
};

}  // namespace kivelo
