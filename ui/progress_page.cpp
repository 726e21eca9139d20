#include "ui/progress_page.h"

#include <chrono>
#include <thread>

#include "system/process_control.h"
#include "toolkit/animate_image.h"
#include "toolkit/controls.h"
#include "ui/directory_pages.h"
#include "ui/main_dlg.h"
#include "ui/msg_box.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr uint32_t kSlideTimer = 100;
constexpr unsigned kSlideIntervalMs = 4000;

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

std::u16string PercentText(int percent) { return Utf8ToWide(std::to_string(percent)) + u"%"; }

}  // namespace

void ProgressPage::Attach(toolkit::UiWindow& w) {
  window_ = &w;
  progress_ = w.FindByName<toolkit::Progress>("progress");
  text_percent_ = w.FindByName("text_percent");
  text_installing_ = w.FindByName("text_installing");
  first_boot_ = w.FindByName("check_first_boot");
  for (const char* name :
       {"animate_install1", "animate_install2", "animate_install3", "animate_install4"}) {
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
    dlg_.service().StartInstall(request_);
  } else {
    dlg_.Destroy();
  }
}

void ProgressPage::OnTimer(uint32_t id) {
  if (id == kSlideTimer) NextSlide();
}

// Asks until none of `names` runs; false when the user chose to quit (the window is gone).
bool ProgressPage::CloseRunningPrograms(const std::vector<std::u16string>& names) {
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

void ProgressPage::Enter() {
  InstallService& service = dlg_.service();
  if (!CloseRunningPrograms(service.SuiteProcesses())) return;
  if (!CloseRunningPrograms(service.WidgetProcesses())) return;
  const DirectoryPages& directories = dlg_.directories();
  request_.directories = {directories.Text(DirectoryRow::kInstall),
                          directories.Text(DirectoryRow::kResource),
                          directories.Text(DirectoryRow::kGame)};
  // Checked by default; a layout without the box keeps the default.
  request_.start_on_boot = !first_boot_ || first_boot_->checked();
  request_.selection = service.SelectedModules();
  dlg_.ShowPage(*this);
  StartSlides();
  if (btn_close_) btn_close_->SetVisible(false);
  if (btn_min_) btn_min_->SetAttribute("pos", "-30,0");
  service.StartInstall(request_);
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
  dlg_.messages().KillTimer(kSlideTimer);
  for (toolkit::AnimateImage* slide : slides_) {
    if (!slide) continue;
    slide->Stop();
    slide->SetVisible(false);
  }
}

}  // namespace kivelo
