// CMainDlg: the installer's main window and its page flow: waiting for the manifest, the
// component page with its folding install-directory panel, the resource-directory page, the
// progress page and the completion page. It turns the install service's messages into page
// changes, prompts and progress, and asks before anything irreversible; the work itself runs
// on the service's threads.
//
// Bound to the UI thread. Without a host (tests) it runs headless: the questions go to the
// answer hook and "destroying" only marks the window as gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/progress_scale.h"
#include "platform/message_window.h"
#include "toolkit/ui_context.h"
#include "toolkit/ui_window.h"

namespace kivelo {
namespace toolkit {
class AnimateImage;
class HostWindow;
class Progress;
class TabCtrl;
}  // namespace toolkit

class DirectoryPages;

// Our own message: redraw the component list (wparam, lparam unused).
inline constexpr uint32_t UM_REFRESH_LIST = 0x600;

class CMainDlg {
 public:
  // A question to the user (the message box in question mode); returns its result (1: go on).
  using AskHook = std::function<int(const std::u16string& message)>;

  // `package_data`/`package_size`: the installer's embedded-package resource (not owned).
  CMainDlg(toolkit::UiContext& context, const uint8_t* package_data, uint32_t package_size);
  ~CMainDlg();
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // Loads "LAYOUT:xml_mainwnd"; with `with_host` also makes its desktop window. False with the
  // reason in `error`.
  bool Create(bool with_host, std::string* error);
  // The window's own set-up: elements, install service, first manifest request.
  void OnInitDialog();
  void Show();  // centred on the work area

  // Called once when the window is gone (a quit answer, the finish button, a close on the last
  // page): the process ends its loop there.
  void SetDestroyHandler(std::function<void()> handler) { on_destroy_ = std::move(handler); }
  // Replaces the message box for questions (tests).
  void SetAskHook(AskHook hook) { ask_ = std::move(hook); }
  // Replaces the folder picker (tests); `title` is "浏览文件夹".
  void SetBrowseHook(std::function<std::u16string(std::u16string_view title)> hook);

  bool destroyed() const { return destroyed_; }
  toolkit::UiWindow& ui() const { return *window_; }
  toolkit::HostWindow* host() const { return host_.get(); }
  platform::WindowHandle handle() const { return messages_.handle(); }
  DirectoryPages& directories() const { return *directories_; }

  // The user's close request (the close button, the desktop's close command).
  void OnCloseRequest();

 private:
  void OnMessage(platform::Message& message);
  void OnTimer(uint32_t id);
  void OnManifestReady(bool ok);
  void ShowModulePage();
  void RefreshList();
  void OnInstallNow();
  void StartInstallation();
  bool CloseRunningPrograms(const std::vector<std::u16string>& names);
  void OnFinished();
  void Destroy();
  int Ask(const std::u16string& message);

  // Progress page.
  void ShowPercent(int percent);
  void ShowStatus(const std::u16string& text);
  void OnInstallFailure(const std::u16string& question);
  void StartSlides();
  void NextSlide();
  void StopSlides();
  void OnInstallFinished();

  void BindCommands();

  toolkit::UiContext& context_;
  const uint8_t* package_data_;
  uint32_t package_size_;
  std::unique_ptr<toolkit::UiWindow> window_;
  std::unique_ptr<toolkit::HostWindow> host_;
  std::unique_ptr<DirectoryPages> directories_;
  platform::MessageWindow messages_;
  AskHook ask_;
  std::function<std::u16string(std::u16string_view)> browse_;
  std::function<void()> on_destroy_;
  bool destroyed_ = false;

  // Elements, looked up once.
  toolkit::Progress* progress_ = nullptr;
  toolkit::Element* text_percent_ = nullptr;
  toolkit::Element* text_installing_ = nullptr;
  std::vector<toolkit::AnimateImage*> slides_;
  toolkit::AnimateImage* waiting_ = nullptr;
  toolkit::AnimateImage* finished_ = nullptr;
  toolkit::Element* install_button_ = nullptr;
  toolkit::Element* read_info_ = nullptr;
  toolkit::Element* first_boot_ = nullptr;
  toolkit::TabCtrl* tab_main_ = nullptr;
  toolkit::TabCtrl* tab_config_ = nullptr;
  toolkit::Element* btn_min_ = nullptr;
  toolkit::Element* btn_close_ = nullptr;

  bool initialised_ = false;
  bool minimum_wait_elapsed_ = false;
  bool manifest_ready_ = false;
  ProgressScale scale_;  // the migration and download flags of the progress page
};

}  // namespace kivelo
