#include "ui/main_pages.h"

#include <chrono>
#include <thread>

#include "engine/install_service.h"
#include "report/data_delivery.h"
#include "report/installation_reports.h"
#include "report/report_payloads.h"
#include "system/earlier_installation.h"
#include "system/process_control.h"
#include "system/product_registration.h"
#include "toolkit/animate_image.h"
#include "toolkit/controls.h"
#include "toolkit/host/host_window.h"
#include "toolkit/list_view.h"
#include "toolkit/tab_ctrl.h"
#include "ui/directory_pages.h"
#include "ui/main_dlg.h"
#include "ui/msg_box.h"
#include "ui/test_adapter_flex.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// Both timers run on one message window and are announced to the pages alike, so the numbers must
// differ: a page knows its timer by the number alone.
constexpr uint32_t kSlideTimer = 100;
constexpr uint32_t kMinimumWaitTimer = 101;
constexpr unsigned kSlideIntervalMs = 4000;
constexpr unsigned kMinimumWaitMs = 4000;

struct Slide {
  const char16_t* title;
  const char16_t* line1;
  const char16_t* line2;
};
// Entry 0 goes with "animate_install1", entry 3 with "animate_install4": g_slide_index picks both
// text and animation, so the order here and in ProgressPage::Attach must agree.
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

void MainPage::OnCommand(toolkit::UiWindow& window, const char* name,
                         std::function<void()> action) {
  window.SubscribeCommand(name, [action = std::move(action)](toolkit::Element&) { action(); });
}

// Waiting page.

void WaitingPage::Attach(toolkit::UiWindow& window) {
  waiting_ = window.FindByName<toolkit::AnimateImage>("animate_request_install_menifest");
}

void WaitingPage::OnServiceReady() {
  // The wait and the request start together, so the four seconds include the transfer: a manifest
  // that comes after one second leaves the page at four, one that comes after six leaves it at
  // six.
  dlg_.messages().SetTimer(kMinimumWaitTimer, kMinimumWaitMs);
  Service().RequestManifest();
}

void WaitingPage::OnTimer(uint32_t id) {
  if (id != kMinimumWaitTimer) return;
  minimum_wait_elapsed_ = true;
  dlg_.messages().KillTimer(kMinimumWaitTimer);
  if (manifest_ready_) Leave();
}

void WaitingPage::OnUpdate(const InstallUpdate& u) {
  if (u.step == InstallStep::kManifestReady) {
    manifest_ready_ = true;
    if (minimum_wait_elapsed_) Leave();
    return;
  }
  if (!u.failure || !IsManifestFailure(*u.failure)) return;
  if (dlg_.Ask(std::u16string(FailureQuestion(*u.failure))) == kMsgBoxConfirm) {
    Service().RequestManifest();
  } else {
    dlg_.Destroy();
  }
}

void WaitingPage::Leave() {
  if (waiting_) {
    waiting_->Stop();
    waiting_->SetVisible(false);
  }
  dlg_.Page<ModulePage>().Enter();
}

// Component page.

void ModulePage::Attach(toolkit::UiWindow& w) {
  window_ = &w;
  install_button_ = w.FindByName("btn_next_to_choose_res_directory");
  read_info_ = w.FindByName("check_read_info");
  first_boot_ = w.FindByName("check_first_boot");
  tab_config_ = w.FindByName<toolkit::TabCtrl>("tab_config");

  // The list draws itself again when it has just been made visible.
  if (auto* list = w.FindByName<toolkit::ListView>("download_listview")) {
    list->Subscribe(toolkit::EventKind::kStateChanged, this, [this](toolkit::Event& e) {
      if (e.old_state & toolkit::kStateInvisible) RefreshList();
    });
  }
  OnCommand(w, "select_dir_button", [this] { dlg_.directories().Browse(DirectoryRow::kInstall); });
  OnCommand(w, "btn_next_to_choose_res_directory", [this] { OnInstallNow(); });
  OnCommand(w, "check_read_info", [this] {
    if (install_button_ && read_info_) install_button_->SetEnabled(read_info_->checked());
  });
  OnCommand(w, "customize", [this] {
    if (tab_config_) tab_config_->SetCurSel(1);
  });
  OnCommand(w, "reback_tab11", [this] {
    if (tab_config_) tab_config_->SetCurSel(0);
  });
  OnCommand(w, "check_first_boot", [this] {
    if (first_boot_) Service().SetStartOnBoot(first_boot_->checked());
  });
}

void ModulePage::OnServiceReady() {
  // A leading number of 0 leaves the button's text as the layout has it; any other means an
  // upgrade, and the button says so.
  if (LeadingVersionNumber(Service().PreviousVersion()) != 0 && install_button_) {
    install_button_->SetText(u"立即升级");
  }
}

void ModulePage::Enter() {
  // Posted, not called: the list is still on a hidden page, and RefreshList returns at once for a
  // list out of view. The message is handled after this method has shown the page.
  if (FillComponentList(*window_)) dlg_.messages().Post(UM_REFRESH_LIST);
  dlg_.ShowPage(*this);
  dlg_.directories().SetStartValues();
  if (toolkit::Element* version = window_->FindByName("text_main_version")) {
    version->SetText(u"v" + Service().MainVersion());
  }
}

// Binds the rows in view again before drawing: rows bound while the page was hidden still
// carry its hidden state, and a redraw alone would not reach them.
void ModulePage::RefreshList() {
  auto* list = window_->FindByName<toolkit::ListView>("download_listview");
  if (!list || !list->IsVisibleInTree() || !list->enabled()) return;
  list->UpdateVisibleItems();
  list->Invalidate();
}

void ModulePage::OnInstallNow() {
  if (!Service().IsWallPaperSelected() && !Service().IsGameCenterSelected()) {
    dlg_.Page<ProgressPage>().StartInstallation();
    return;
  }
  // The rows are settled before the page shows, because the selection may have changed since the
  // last check.
  dlg_.directories().ValidateResourceDirs();
  dlg_.ShowPage(dlg_.Page<ResourcePage>());
}

// Resource page.

void ResourcePage::Attach(toolkit::UiWindow& w) {
  OnCommand(w, "btn_back", [this] {
    dlg_.ShowPage(dlg_.Page<ModulePage>());
    dlg_.messages().Post(UM_REFRESH_LIST);
  });
  OnCommand(w, "select_bizhidir_button",
            [this] { dlg_.directories().Browse(DirectoryRow::kResource); });
  OnCommand(w, "select_gamedir_button", [this] { dlg_.directories().Browse(DirectoryRow::kGame); });
  OnCommand(w, "next1", [this] { dlg_.Page<ProgressPage>().StartInstallation(); });
}

// Progress page.

void ProgressPage::Attach(toolkit::UiWindow& w) {
  window_ = &w;
  progress_ = w.FindByName<toolkit::Progress>("progress");
  text_percent_ = w.FindByName("text_percent");
  text_installing_ = w.FindByName("text_installing");
  for (const char* name :
       {"animate_install1", "animate_install2", "animate_install3", "animate_install4"}) {
    // A missing animation is stored as null, not left out, so the list has four places and each
    // position matches its entry in kInstallSlides.
    slides_.push_back(w.FindByName<toolkit::AnimateImage>(name));
  }
  btn_min_ = w.FindByName("btn_min");
  btn_close_ = w.FindByName("btn_close");
}

void ProgressPage::OnUpdate(const InstallUpdate& u) {
  if (u.percent) ShowPercent(*u.percent);
  if (u.status && text_installing_) text_installing_->SetText(*u.status);
  if (u.step == InstallStep::kFinished) StopSlides();
  if (u.step != InstallStep::kFailed || IsManifestFailure(*u.failure)) return;
  if (dlg_.Ask(std::u16string(FailureQuestion(*u.failure))) == kMsgBoxConfirm) {
    Service().StartInstall();
  } else {
    dlg_.Destroy();
  }
}

void ProgressPage::OnTimer(uint32_t id) {
  if (id == kSlideTimer) NextSlide();
}

// Asks until none of `names` runs; false when the user chose to quit (the window is gone).
bool ProgressPage::CloseRunningPrograms(const std::vector<std::u16string>& names) {
  // Confirming ends the programs, waits 200 ms for them to go and looks again, so the question
  // returns while one of them still runs.
  while (IsAnyProcessRunning(names)) {
    if (dlg_.Ask(std::u16string(FailureQuestion(InstallFailure::kProgramsRunning))) !=
        kMsgBoxConfirm) {
      dlg_.Destroy();
      return false;
    }
    KillProcesses(names);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

void ProgressPage::StartInstallation() {
  if (!CloseRunningPrograms(Service().SuiteProcesses())) return;
  if (!CloseRunningPrograms(Service().WidgetProcesses())) return;
  DirectoryPages& directories = dlg_.directories();
  // The service gets the texts only now, after both program checks: a user who quits there leaves
  // its directories unchanged. They must be in place before StartInstall below.
  Service().SetInstallDir(directories.Text(DirectoryRow::kInstall));
  Service().SetResourceDir(directories.Text(DirectoryRow::kResource));
  Service().SetGameDir(directories.Text(DirectoryRow::kGame));
  dlg_.ShowPage(*this);
  StartSlides();
  if (btn_close_) btn_close_->SetVisible(false);
  // The minimise button moves over while the close button is hidden; DonePage sets "-60,0" when it
  // brings that one back.
  if (btn_min_) btn_min_->SetAttribute("pos", "-30,0");
  Service().StartInstall();
}

void ProgressPage::ShowPercent(int percent) {
  if (progress_) progress_->SetValue(percent);
  if (text_percent_) text_percent_->SetText(PercentText(percent));
}

void ProgressPage::StartSlides() {
  dlg_.messages().SetTimer(kSlideTimer, kSlideIntervalMs);
  if (slides_[0]) {
    slides_[0]->Start();
    slides_[0]->SetVisible(true);
  }
}

void ProgressPage::NextSlide() {
  g_slide_index = (g_slide_index + 1) % 4;
  const Slide& slide = kInstallSlides[g_slide_index];
  for (auto [name, text] : {std::pair{"title", slide.title}, std::pair{"textline1", slide.line1},
                            std::pair{"textline2", slide.line2}}) {
    if (toolkit::Element* e = window_->FindByName(name)) e->SetText(text);
  }
  // The slide before, written with + 3 because -1 % 4 is -1 in C++: index 0 gives 3, index 2 gives
  // 5 % 4 = 1.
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

void ProgressPage::StopSlides() {
  // With the timer left running, the next tick would start a slide again.
  dlg_.messages().KillTimer(kSlideTimer);
  for (toolkit::AnimateImage* slide : slides_) {
    if (!slide) continue;
    slide->Stop();
    slide->SetVisible(false);
  }
}

// Completion page.

void DonePage::Attach(toolkit::UiWindow& w) {
  finished_ = w.FindByName<toolkit::AnimateImage>("animate_install_finished");
  btn_min_ = w.FindByName("btn_min");
  btn_close_ = w.FindByName("btn_close");
  OnCommand(w, "btn_finished", [this] {
    const std::u16string launcher = Service().LauncherPath();
    // ShellOpen is the fallback for when the first call reports failure; the window closes after
    // either.
    if (!ShellOpenUnelevated(launcher)) ShellOpen(launcher);
    dlg_.Destroy();
  });
}

void DonePage::OnUpdate(const InstallUpdate& u) {
  if (u.step != InstallStep::kFinished) return;
  if (finished_) {
    finished_->Start();
    finished_->SetVisible(true);
  }
  dlg_.ShowPage(*this);
  if (btn_min_) btn_min_->SetAttribute("pos", "-60,0");
  if (btn_close_) btn_close_->SetVisible(true);
  if (u.restart_pending) dlg_.Ask(std::u16string(RestartNotice()));
  // Queued to the report service's thread; the window does not wait for them.
  DataDelivery& delivery = DataDelivery::Instance();
  delivery.SetBaseUrl(ReportBaseUrl(Service().DataDir()));
  SendInstallationReports(
      delivery, {LeadingVersionNumber(Service().PreviousVersion()), Service().ReportModuleIds(),
                 ReadPackageName(), Service().MainVersion()});
}

}  // namespace kivelo
