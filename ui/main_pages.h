// The pages of the main window's "tab_main", one object each, held by CMainDlg in a table in
// tab order: waiting for the manifest, the components (with the folding install-directory
// panel), the resource directories, the progress, the completion. Each page looks up its own
// elements, binds its own commands and shows the install presenter's updates it cares about,
// so a new page is a class and a line in the table.
//
// Bound to the UI thread, like the window that owns them. Elements missing from the layout are
// skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/install_presenter.h"
#include "toolkit/ui_window.h"

namespace kivelo {
namespace toolkit {
class AnimateImage;
class Progress;
class TabCtrl;
}  // namespace toolkit

class CMainDlg;

class MainPage {
 public:
  explicit MainPage(CMainDlg& dlg) : dlg_(dlg) {}
  virtual ~MainPage() = default;
  MainPage(const MainPage&) = delete;
  MainPage& operator=(const MainPage&) = delete;

  // Elements and commands; once, before the install service starts.
  virtual void Attach(toolkit::UiWindow& window) = 0;
  // Once, after the install service has been initialised.
  virtual void OnServiceReady() {}
  // Every update of the install presenter, whichever page shows, in table order.
  virtual void OnUpdate(const InstallUpdate&) {}
  // A window timer went off (its id).
  virtual void OnTimer(uint32_t) {}

 protected:
  // Binds the command of the element called `name` to `action`.
  static void OnCommand(toolkit::UiWindow& window, const char* name, std::function<void()> action);

  CMainDlg& dlg_;
};

// Waits at least four seconds and for the module list, then shows the component page.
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

// The component list, the licence and start-on-boot checks, the folding install-directory
// panel and the install button.
class ModulePage final : public MainPage {
 public:
  using MainPage::MainPage;
  void Attach(toolkit::UiWindow& window) override;
  void OnServiceReady() override;
  // Shows the page with the list filled and the directories' start values.
  void Enter();
  // Binds the rows in view again and redraws the list (UM_REFRESH_LIST).
  void RefreshList();

 private:
  void OnInstallNow();

  toolkit::UiWindow* window_ = nullptr;
  toolkit::Element* install_button_ = nullptr;
  toolkit::Element* read_info_ = nullptr;
  toolkit::Element* first_boot_ = nullptr;
  toolkit::TabCtrl* tab_config_ = nullptr;
};

// The wallpaper and game directories, asked when those modules are selected.
class ResourcePage final : public MainPage {
 public:
  using MainPage::MainPage;
  void Attach(toolkit::UiWindow& window) override;
};

// The progress bar, its percentage and status line, and the slides; asks to retry a failure.
class ProgressPage final : public MainPage {
 public:
  using MainPage::MainPage;
  void Attach(toolkit::UiWindow& window) override;
  void OnUpdate(const InstallUpdate& update) override;
  void OnTimer(uint32_t id) override;
  // Closes the suite's running programs (asking first), hands the directories to the install
  // service, shows the page and starts the run.
  void StartInstallation();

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
  std::vector<toolkit::AnimateImage*> slides_;
  toolkit::Element* btn_min_ = nullptr;
  toolkit::Element* btn_close_ = nullptr;
};

// The completion: the reports go out and the finish button starts the product.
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
