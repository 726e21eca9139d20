#include "ui/main_dlg.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/engine_messages.h"
#include "engine/install_service.h"
#include "report/data_delivery.h"
#include "report/installation_reports.h"
#include "report/report_payloads.h"
#include "system/earlier_installation.h"
#include "system/process_control.h"
#include "system/product_registration.h"
#include "toolkit/animate_image.h"
#include "toolkit/controls.h"
#include "toolkit/host/folder_picker.h"
#include "toolkit/host/host_window.h"
#include "toolkit/list_view.h"
#include "toolkit/tab_ctrl.h"
#include "ui/directory_pages.h"
#include "ui/msg_box.h"
#include "ui/test_adapter_flex.h"
#include "util/path_check.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr uint32_t kSlideTimer = 100;
constexpr uint32_t kMinimumWaitTimer = 101;
constexpr unsigned kSlideIntervalMs = 4000;
constexpr unsigned kMinimumWaitMs = 4000;

enum Page {
  kWaitingPage = 0,
  kModulePage = 1,
  kResourcePage = 2,
  kProgressPage = 3,
  kDonePage = 4
};

struct Slide {
  const char16_t* title;
  const char16_t* line1;
  const char16_t* line2;
};
constexpr Slide kInstallSlides[4] = {
    {u"壁纸商店 海量资源下载", u"独家内嵌壁纸商店 收录海量资源", u"ACG、游戏、MMD....只有你想要的"},
    {u"壁纸商店 海量资源下载", u"独家内嵌壁纸商店 收录海量资源", u"ACG、游戏、MMD....只有你想要的"},
    {u"动态交互壁纸", u"采用自主研发的高性能内核", u"占用资源极低 小身板大能量"},
    {u"动态交互壁纸", u"海量资源搜罗其中", u"漏番什么的完全不存在的"},
};
// Which slide shows; kept for the whole process, as a restarted installation continues it.
int g_slide_index = 0;

InstallService& Service() { return InstallService::Instance(); }

std::u16string PercentText(int percent) { return Utf8ToWide(std::to_string(percent)) + u"%"; }

}  // namespace

CMainDlg::CMainDlg(toolkit::UiContext& context, const uint8_t* package_data, uint32_t package_size)
    : context_(context),
      package_data_(package_data),
      package_size_(package_size),
      messages_([this](platform::Message& m) { OnMessage(m); }) {}

CMainDlg::~CMainDlg() {
  on_destroy_ = nullptr;
  host_.reset();
}

bool CMainDlg::Create(bool with_host, std::string* error) {
  window_ = toolkit::UiWindow::Load(context_, "LAYOUT:xml_mainwnd", error);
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
      *window_, [this](std::u16string_view title) { return browse_(title); });
  return true;
}

void CMainDlg::SetBrowseHook(std::function<std::u16string(std::u16string_view)> hook) {
  browse_ = std::move(hook);
}

void CMainDlg::Show() {
  if (host_) host_->Show();
}

void CMainDlg::OnInitDialog() {
  initialised_ = true;
  toolkit::UiWindow& w = *window_;
  progress_ = w.FindByName<toolkit::Progress>("progress");
  text_percent_ = w.FindByName("text_percent");
  text_installing_ = w.FindByName("text_installing");
  for (const char* name :
       {"animate_install1", "animate_install2", "animate_install3", "animate_install4"}) {
    slides_.push_back(w.FindByName<toolkit::AnimateImage>(name));
  }
  waiting_ = w.FindByName<toolkit::AnimateImage>("animate_request_install_menifest");
  finished_ = w.FindByName<toolkit::AnimateImage>("animate_install_finished");
  install_button_ = w.FindByName("btn_next_to_choose_res_directory");
  read_info_ = w.FindByName("check_read_info");
  first_boot_ = w.FindByName("check_first_boot");
  tab_main_ = w.FindByName<toolkit::TabCtrl>("tab_main");
  tab_config_ = w.FindByName<toolkit::TabCtrl>("tab_config");
  btn_min_ = w.FindByName("btn_min");
  btn_close_ = w.FindByName("btn_close");

  // The list draws itself again when it has just been made visible.
  if (auto* list = w.FindByName<toolkit::ListView>("download_listview")) {
    list->Subscribe(toolkit::EventKind::kStateChanged, this, [this](toolkit::Event& e) {
      if (e.old_state & toolkit::kStateInvisible) RefreshList();
    });
  }
  BindCommands();

  InitParams params;
  params.main_window = messages_.handle();
  params.mode = InstallModeFor(package_data_, package_size_);
  if (params.mode == InstallMode::kEmbedded) {
    params.package_data = package_data_;
    params.package_size = package_size_;
  }
  params.data_dir = ResolveDataDir();
  Service().Initialize(params);

  if (LeadingVersionNumber(Service().PreviousVersion()) != 0 && install_button_) {
    install_button_->SetText(u"立即升级");
  }
  messages_.SetTimer(kMinimumWaitTimer, kMinimumWaitMs);
  Service().RequestManifest();
}

void CMainDlg::BindCommands() {
  toolkit::UiWindow& w = *window_;
  auto on = [&w](const char* name, std::function<void()> action) {
    w.SubscribeCommand(name, [action = std::move(action)](toolkit::Element&) { action(); });
  };
  on("btn_close", [this] { OnCloseRequest(); });
  on("btn_min", [this] {
    if (host_) host_->Minimize();
  });
  on("btn_back", [this] {
    if (tab_main_) tab_main_->SetCurSel(kModulePage);
    messages_.Post(UM_REFRESH_LIST);
  });
  on("select_dir_button", [this] { directories_->Browse(DirectoryRow::kInstall); });
  on("select_bizhidir_button", [this] { directories_->Browse(DirectoryRow::kResource); });
  on("select_gamedir_button", [this] { directories_->Browse(DirectoryRow::kGame); });
  on("btn_next_to_choose_res_directory", [this] { OnInstallNow(); });
  on("check_read_info", [this] {
    if (install_button_ && read_info_) install_button_->SetEnabled(read_info_->checked());
  });
  on("next1", [this] { StartInstallation(); });
  on("customize", [this] {
    if (tab_config_) tab_config_->SetCurSel(1);
  });
  on("reback_tab11", [this] {
    if (tab_config_) tab_config_->SetCurSel(0);
  });
  on("btn_finished", [this] { OnFinished(); });
  on("check_first_boot", [this] {
    if (first_boot_) Service().SetStartOnBoot(first_boot_->checked());
  });
}

void CMainDlg::OnMessage(platform::Message& m) {
  if (destroyed_) return;  // the process is ending; the records go with the message
  switch (m.id) {
    case platform::WM_TIMER:
      OnTimer(uint32_t(m.wparam));
      break;
    case UM_MANIFEST_READY:
      OnManifestReady(m.wparam != 0);
      break;
    case UM_MIGRATE_PROGRESS:
      if (auto* r = m.RecordAs<MigrationProgress>()) {
        ShowPercent(scale_.OnMigrate(r->percent));
        ShowStatus(u"正在迁移资源文件...");
      }
      break;
    case UM_DOWNLOAD_PROGRESS: {
      auto* r = m.RecordAs<DownloadProgress>();
      std::optional<int> shown = scale_.OnDownload(m.wparam != 0, r ? r->percent : 0);
      if (m.wparam == 0) {
        OnInstallFailure(u"下载文件出错，需要重试吗？");
      } else if (shown) {
        ShowPercent(*shown);
        ShowStatus(u"正在下载文件...");
      }
      break;
    }
    case UM_INSTALL_PROGRESS:
      if (m.wparam == 0) OnInstallFailure(u"解压文件出错，需要重试吗？");
      break;
    case UM_EXTRACT_FILE:
      if (auto* r = m.RecordAs<TextRecord>();
          r && !r->value.empty() && Service().AllDownloadsStarted()) {
        ShowStatus(u"正在解压文件:" + r->value.substr(r->value.rfind(u'\\') + 1));
      }
      break;
    case UM_EXTRACT_PERCENT:
      if (auto shown = scale_.OnExtractPercent(m.wparam, Service().AllDownloadsStarted())) {
        ShowPercent(*shown);
      }
      break;
    case UM_FINISHING:
      ShowPercent(scale_.OnFinishing());
      break;
    case UM_FINISHED:
      if (m.wparam == 0) {
        OnInstallFailure(u"写入注册信息出错，需要重试吗？");
      } else {
        OnInstallFinished();
      }
      break;
    case UM_REFRESH_LIST:
      RefreshList();
      break;
    default:
      break;
  }
}

// Binds the rows in view again before drawing: rows bound while the page was hidden still
// carry its hidden state, and a redraw alone would not reach them.
void CMainDlg::RefreshList() {
  auto* list = window_->FindByName<toolkit::ListView>("download_listview");
  if (!list || !list->IsVisibleInTree() || !list->enabled()) return;
  list->UpdateVisibleItems();
  list->Invalidate();
}

void CMainDlg::OnTimer(uint32_t id) {
  if (id == kMinimumWaitTimer) {
    minimum_wait_elapsed_ = true;
    messages_.KillTimer(kMinimumWaitTimer);
    if (manifest_ready_) ShowModulePage();
  } else if (id == kSlideTimer) {
    NextSlide();
  }
}

void CMainDlg::OnManifestReady(bool ok) {
  if (ok) {
    manifest_ready_ = true;
    if (minimum_wait_elapsed_) ShowModulePage();
    return;
  }
  if (Ask(u"无法连接到服务器，确定要退出安装吗？") == kMsgBoxConfirm) {
    Service().RequestManifest();
  } else {
    Destroy();
  }
}

void CMainDlg::ShowModulePage() {
  if (waiting_) {
    waiting_->Stop();
    waiting_->SetVisible(false);
  }
  if (FillComponentList(*window_)) messages_.Post(UM_REFRESH_LIST);
  if (tab_main_) tab_main_->SetCurSel(kModulePage);
  directories_->SetStartValues();
  if (toolkit::Element* version = window_->FindByName("text_main_version")) {
    version->SetText(u"v" + Service().MainVersion());
  }
}

void CMainDlg::OnInstallNow() {
  if (!Service().IsWallPaperSelected() && !Service().IsGameCenterSelected()) {
    StartInstallation();
    return;
  }
  directories_->ValidateResourceDirs();
  if (tab_main_) tab_main_->SetCurSel(kResourcePage);
}

// Asks until none of `names` runs; false when the user chose to quit (the window is gone).
bool CMainDlg::CloseRunningPrograms(const std::vector<std::u16string>& names) {
  while (IsAnyProcessRunning(names)) {
    if (Ask(u"检测到奇乐奇乐正在运行，确定要强制关闭并继续安装吗？") != kMsgBoxConfirm) {
      Destroy();
      return false;
    }
    KillProcesses(names);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

void CMainDlg::StartInstallation() {
  if (!CloseRunningPrograms(Service().SuiteProcesses())) return;
  if (!CloseRunningPrograms(Service().WidgetProcesses())) return;
  Service().SetInstallDir(directories_->Text(DirectoryRow::kInstall));
  Service().SetResourceDir(directories_->Text(DirectoryRow::kResource));
  Service().SetGameDir(directories_->Text(DirectoryRow::kGame));
  if (tab_main_) tab_main_->SetCurSel(kProgressPage);
  StartSlides();
  if (btn_close_) btn_close_->SetVisible(false);
  if (btn_min_) btn_min_->SetAttribute("pos", "-30,0");
  Service().StartInstall();
}

void CMainDlg::OnCloseRequest() {
  if (destroyed_) return;
  if (tab_main_ && tab_main_->cur_sel() == tab_main_->page_count() - 1) {
    Destroy();
    return;
  }
  if (Ask(u"正在安装中，确定要退出吗？") != kMsgBoxConfirm) Destroy();
}

int CMainDlg::Ask(const std::u16string& message) {
  if (ask_) return ask_(message);
  CMsgBox box(host_.get(), u"提示", message, kMsgBoxQuestion);
  box.DoModal(context_);
  return box.result();
}

void CMainDlg::Destroy() {
  if (destroyed_) return;
  if (host_ && !host_->destroyed()) {
    host_->Destroy();  // its destroy handler marks us and calls ours
    return;
  }
  destroyed_ = true;
  if (auto handler = std::move(on_destroy_)) handler();
}

void CMainDlg::ShowPercent(int percent) {
  if (progress_) progress_->SetValue(percent);
  if (text_percent_) text_percent_->SetText(PercentText(percent));
}

void CMainDlg::ShowStatus(const std::u16string& text) {
  if (text_installing_) text_installing_->SetText(text);
}

void CMainDlg::OnInstallFailure(const std::u16string& question) {
  if (Ask(question) == kMsgBoxConfirm) {
    Service().StartInstall();
  } else {
    Destroy();
  }
}

void CMainDlg::StartSlides() {
  messages_.SetTimer(kSlideTimer, kSlideIntervalMs);
  if (slides_[0]) {
    slides_[0]->Start();
    slides_[0]->SetVisible(true);
  }
}

void CMainDlg::NextSlide() {
  g_slide_index = (g_slide_index + 1) % 4;
  const Slide& slide = kInstallSlides[g_slide_index];
  for (auto [name, text] : {std::pair{"title", slide.title}, std::pair{"textline1", slide.line1},
                            std::pair{"textline2", slide.line2}}) {
    if (toolkit::Element* e = window_->FindByName(name)) e->SetText(text);
  }
  const int prev = (g_slide_index + 3) % 4;
  if (slides_[prev]) {
    slides_[prev]->Stop();
    slides_[prev]->SetVisible(false);
  }
  if (slides_[g_slide_index]) {
    slides_[g_slide_index]->Start();
    slides_[g_slide_index]->SetVisible(true);
  }
}

void CMainDlg::StopSlides() {
  messages_.KillTimer(kSlideTimer);
  for (toolkit::AnimateImage* slide : slides_) {
    if (!slide) continue;
    slide->Stop();
    slide->SetVisible(false);
  }
}

void CMainDlg::OnInstallFinished() {
  StopSlides();
  if (finished_) {
    finished_->Start();
    finished_->SetVisible(true);
  }
  if (tab_main_) tab_main_->SetCurSel(kDonePage);
  if (btn_min_) btn_min_->SetAttribute("pos", "-60,0");
  if (btn_close_) btn_close_->SetVisible(true);
  // Queued to the report service's thread; the window does not wait for them.
  DataDelivery& delivery = DataDelivery::Instance();
  delivery.SetBaseUrl(ReportBaseUrl(Service().DataDir()));
  SendInstallationReports(
      delivery, {LeadingVersionNumber(Service().PreviousVersion()), Service().ReportModuleIds(),
                 ReadPackageName(), Service().MainVersion()});
}

void CMainDlg::OnFinished() {
  const std::u16string launcher = Service().LauncherPath();
  if (!ShellOpenUnelevated(launcher)) ShellOpen(launcher);
  Destroy();
}

}  // namespace kivelo
