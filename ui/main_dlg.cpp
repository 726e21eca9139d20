#include "ui/main_dlg.h"

#include "engine/engine_messages.h"
#include "engine/install_service.h"
#include "system/earlier_installation.h"
#include "toolkit/host/folder_picker.h"
#include "toolkit/host/host_window.h"
#include "toolkit/tab_ctrl.h"
#include "ui/directory_pages.h"
#include "ui/msg_box.h"
#include "util/path_check.h"

namespace kivelo {

CMainDlg::CMainDlg(toolkit::UiContext& context, InstallService& service, DataDelivery& delivery,
                   const uint8_t* package_data, uint32_t package_size)
    : context_(context),
      service_(service),
      delivery_(delivery),
      package_data_(package_data),
      package_size_(package_size),
      messages_([this](platform::Message& m) { OnMessage(m); }),
      presenter_([this] { return service_.AllDownloadsStarted(); }) {
  for (const PageRow& row : MainPageTable()) pages_.push_back(row.make(*this));
}

CMainDlg::~CMainDlg() {
  owner_.Check();
  // The handler is dropped first, so that destroying the host here does not call out to the owner.
  // The host goes before the window it refers to, while the pages still exist.
  on_destroy_ = nullptr;
  host_.reset();
}

void CMainDlg::StartLoading() {
  owner_.Check();
  if (loading_.started() || window_) return;  // one loading: two would share the context
  // What the first frame draws beyond small buttons: the backgrounds and the waiting
  // animation (its first frame), decoded beside the layout's loading instead of in turn by the
  // first draw.
  context_.PrefetchImages(
      {"png:png_main_bk_png", "png:png_main_bk_float_png", "png:png_animate_request_png"});
  loading_ = toolkit::UiWindow::LoadInBackground(context_, "LAYOUT:xml_mainwnd");
}

bool CMainDlg::Create(bool with_host, std::string* error) {
  owner_.Check();
  if (!loading_.started()) StartLoading();
  window_ = loading_.Finish(error);
  if (!window_) return false;
  if (with_host) {
    host_ = std::make_unique<toolkit::HostWindow>(*window_, nullptr);
    host_->SetCloseRequestHandler([this] { OnCloseRequest(); });
    host_->SetDestroyHandler([this] {
      destroyed_ = true;
      if (auto handler = std::move(on_destroy_)) handler();
    });
  }
  browse_ = [this](std::u16string_view title) {
    return toolkit::BrowseForFolder(host_.get(), title);
  };
  directories_ = std::make_unique<DirectoryPages>(
      *window_, service_, [this](std::u16string_view title) { return browse_(title); });
  return true;
}

void CMainDlg::SetBrowseHook(std::function<std::u16string(std::u16string_view)> hook) {
  owner_.Check();
  browse_ = std::move(hook);
}

void CMainDlg::Show() {
  owner_.Check();
  if (host_) host_->Show();
}

void CMainDlg::OnInitDialog() {
  owner_.Check();
  // Needs a Create that succeeded, since window_ is null before it.
  toolkit::UiWindow& w = *window_;
  tab_main_ = w.FindByName<toolkit::TabCtrl>("tab_main");
  w.SubscribeCommand("btn_close", [this](toolkit::Element&) { OnCloseRequest(); });
  w.SubscribeCommand("btn_min", [this](toolkit::Element&) {
    if (host_) host_->Minimize();
  });
  for (const auto& page : pages_) page->Attach(w);
}

void CMainDlg::StartService() {
  owner_.Check();
  InitParams params;
  params.main_window = messages_.handle();
  params.mode = InstallModeFor(package_data_, package_size_);
  if (params.mode == InstallMode::kEmbedded) {
    params.package = SharedBytes::Borrow(package_data_, package_size_);
  }
  params.data_dir = ResolveDataDir();
  service_.Initialize(params);

  for (const auto& page : pages_) page->OnServiceReady();
}

void CMainDlg::OnMessage(platform::Message& m) {
  owner_.Check();
  if (destroyed_) return;  // the process is ending; the records go with the message
  if (m.id == platform::WM_TIMER) {
    for (const auto& page : pages_) page->OnTimer(uint32_t(m.wparam));
    return;
  }
  if (m.id == UM_REFRESH_LIST) {
    for (const auto& page : pages_) page->OnRefreshList();
    return;
  }
  const InstallUpdate update = presenter_.OnMessage(m);
  if (update.step == InstallStep::kNone) return;
  for (const auto& page : pages_) {
    if (destroyed_) break;  // a page ended the window (a question answered "quit")
    page->OnUpdate(update);
  }
}

MainPage& CMainDlg::PageOf(PageId id) const {
  const auto rows = MainPageTable();
  size_t i = 0;
  while (rows[i].id != id) ++i;  // every PageId has its row
  return *pages_[i];
}

void CMainDlg::Enter(PageId id) {
  owner_.Check();
  PageOf(id).Enter();
}

void CMainDlg::ShowPage(PageId id) { ShowPage(PageOf(id)); }

void CMainDlg::ShowPage(const MainPage& page) {
  owner_.Check();
  if (!tab_main_) return;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].get() == &page) tab_main_->SetCurSel(int(i));
  }
}

void CMainDlg::OnCloseRequest() {
  owner_.Check();
  if (destroyed_) return;
  // On the last tab, index 4 when there are five, the installation is over and the window closes
  // without a question.
  if (tab_main_ && tab_main_->cur_sel() == tab_main_->page_count() - 1) {
    Destroy();
    return;
  }
  if (Ask(u"正在安装中，确定要退出吗？") != kMsgBoxConfirm) Destroy();
}

int CMainDlg::Ask(const std::u16string& message) {
  owner_.Check();
  if (ask_) return ask_(message);
  CMsgBox box(host_.get(), u"提示", message, kMsgBoxQuestion);
  box.DoModal(context_);
  return box.result();
}

void CMainDlg::Destroy() {
  owner_.Check();
  if (destroyed_) return;
  if (host_ && !host_->destroyed()) {
    host_->Destroy();  // its destroy handler marks us and calls ours
    return;
  }
  // Set before the handler runs, so a handler that comes back to Destroy returns at the first
  // test.
  destroyed_ = true;
  if (auto handler = std::move(on_destroy_)) handler();
}

}  // namespace kivelo
