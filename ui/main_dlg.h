// CMainDlg: the installer's main window and its page flow. It holds the pages (main_page.h) as
// the page table gives them, in tab order, moves between them by PageId, hands the install
// service's messages to the install presenter and its updates to every page, and asks before
// anything irreversible; the work itself runs on the service's threads. The install service and
// the report service are the start-up's, handed in.
//
// Bound to the UI thread (checked). Without a host (tests) it runs headless: the questions go
// to the answer hook and "destroying" only marks the window as gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/install_presenter.h"
#include "platform/message_window.h"
#include "platform/thread_checker.h"
#include "toolkit/ui_context.h"
#include "toolkit/ui_window.h"
#include "ui/main_page.h"

namespace kivelo {
namespace toolkit {
class HostWindow;
class TabCtrl;
}  // namespace toolkit

class DataDelivery;
class DirectoryPages;
class InstallService;

// Our own message: redraw the component list (wparam, lparam unused).
inline constexpr uint32_t UM_REFRESH_LIST = 0x600;

class CMainDlg {
 public:
  // A question to the user (the message box in question mode); returns its result (1: go on).
  using AskHook = std::function<int(const std::u16string& message)>;

  // `package_data`/`package_size`: the installer's embedded-package resource (not owned).
  // `service` and `delivery` outlive the window.
  CMainDlg(toolkit::UiContext& context, InstallService& service, DataDelivery& delivery,
           const uint8_t* package_data, uint32_t package_size);
  ~CMainDlg();
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // Starts loading "LAYOUT:xml_mainwnd" and decoding the first frame's large images on threads
  // of their own, so that they run beside the caller's opening of the display. Until Create,
  // the caller leaves the context and the text state to them. Once only; later calls do nothing.
  void StartLoading();
  // The window loaded (waiting for StartLoading's work, or starting it); with `with_host` also
  // its desktop window made. False with the reason in `error`.
  bool Create(bool with_host, std::string* error);
  // The window's own set-up: its pages take their elements and commands.
  void OnInitDialog();
  void Show();  // centred on the work area
  // The install service started for the window, the first manifest request sent. The window
  // installer calls it once the window is shown: the first frame does not share the processor
  // with the service's threads and transfers.
  void StartService();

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
  InstallService& service() const { return service_; }
  DataDelivery& delivery() const { return delivery_; }

  // The user's close request (the close button, the desktop's close command).
  void OnCloseRequest();

  // For the pages.
  // Moves on to the page: its Enter runs (which shows it, and does what entering it means).
  void Enter(PageId id);
  // Selects the page's tab.
  void ShowPage(PageId id);
  void ShowPage(const MainPage& page);
  // A question in a message box (or to the answer hook); its result (kMsgBoxConfirm: go on).
  int Ask(const std::u16string& message);
  // Ends the window (its destroy handler runs once).
  void Destroy();
  platform::MessageWindow& messages() { return messages_; }

 private:
  void OnMessage(platform::Message& message);

  MainPage& PageOf(PageId id) const;

  platform::ThreadChecker owner_{"CMainDlg"};
  toolkit::UiContext& context_;
  InstallService& service_;
  DataDelivery& delivery_;
  const uint8_t* package_data_;
  uint32_t package_size_;
  toolkit::UiWindow::Loading loading_;
  std::unique_ptr<toolkit::UiWindow> window_;
  std::unique_ptr<toolkit::HostWindow> host_;
  std::unique_ptr<DirectoryPages> directories_;
  platform::MessageWindow messages_;
  InstallPresenter presenter_;
  // MainPageTable's pages, in its order (that of "tab_main"'s pages).
  std::vector<std::unique_ptr<MainPage>> pages_;
  AskHook ask_;
  std::function<std::u16string(std::u16string_view)> browse_;
  std::function<void()> on_destroy_;
  bool destroyed_ = false;

  toolkit::TabCtrl* tab_main_ = nullptr;
};

}  // namespace kivelo
