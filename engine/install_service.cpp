#include "engine/install_service.h"

#include <cmath>
#include <cstdio>

#include "deployment.h"
#include "engine/engine_messages.h"
#include "engine/engine_threads.h"
#include "platform/known_folders.h"
#include "system/earlier_installation.h"
#include "system/process_control.h"
#include "util/file_util.h"
#include "util/profile_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

using platform::Message;

// Truncated percentage; 0 when the whole is not positive (an unknown or empty total would
// otherwise divide by zero).
int32_t Percent(double part, double whole) {
  if (!(whole > 0)) return 0;
  double p = std::trunc(part / whole * 100.0);
  if (!(p >= -2147483648.0 && p <= 2147483647.0)) return 0;
  return int32_t(p);
}

}  // namespace

InstallService& InstallService::Instance() {
  static InstallService service;
  return service;
}

bool InstallService::Initialize(const InitParams& params) {
  main_window_ = params.main_window;
  mode_ = params.mode;
  data_dir_ = params.data_dir;
  package_data_ = params.package_data;
  package_size_ = params.package_size;

  service_window_ =
      std::make_unique<platform::MessageWindow>([this](Message& m) { ServiceWindowProc(m); });
  service_window_handle_ = service_window_->handle();

  prior_install_ = ReadInstalledProduct();
  suite_processes_ = SuiteProcessList();
  widget_processes_ = WidgetProcessList(data_dir_);
  ProtectedComponentNames(&protected_names_);
  ListComponentDirs(prior_install_.installDir, &prior_module_folders_);

  std::u16string dir = AddBackslash(data_dir_);
  manifest_base_url_ = ReadProfileString(dir + u"devconfig.ini", u"install", u"urlrequest",
                                         deployment::kPackageBaseUrl);
  manifest_file_name_ =
      ReadProfileString(dir + u"devconfig.ini", u"install", u"filewidget", u"widgets_config.kive");
  has_settings_file_ = !data_dir_.empty() && FileExists(dir + u"settings.ini");

  edition_gold_ = ModuleFileName() == u"installergold.exe";
  edition_mira_ = ModuleFileName() == u"installermira.exe";
  return true;
}

void InstallService::RequestManifest() {
  platform::StartWorkerThread([this] { ManifestThread(*this); });
}

void InstallService::SetInstallDir(std::u16string_view dir) {
  if (dir.empty()) return;
  install_dir_ = StripBackslash(dir);
  for (auto& m : catalogue_.modules()) m.installDir = install_dir_;
}

void InstallService::SetResourceDir(std::u16string_view dir) {
  if (!dir.empty()) resource_dir_ = StripBackslash(dir);
}

void InstallService::SetGameDir(std::u16string_view dir) {
  if (!dir.empty()) game_dir_ = StripBackslash(dir);
}

bool InstallService::StartInstall() {
  if (RunActive()) {
    retry_pending_ = true;
    return true;
  }
  BeginRun();
  return true;
}

void InstallService::BeginRun() {
  stopping_ = false;
  all_downloads_started_ = false;
  finish_started_ = false;
  StartRunThread([this, list = catalogue_]() mutable { InstallRunThread(*this, std::move(list)); });
}

void InstallService::StartRunThread(std::function<void()> body) {
  workers_.fetch_add(1);
  platform::StartWorkerThread([window = service_window_handle_, body = std::move(body)] {
    body();
    window.Post(UM_WORKER_END);
  });
}

void InstallService::OnRunThreadEnded() {
  if (workers_.fetch_sub(1) != 1) return;
  if (retry_pending_) {
    retry_pending_ = false;
    BeginRun();
    PostToMain(UM_RUN_ENDED, 1);
    return;
  }
  PostToMain(UM_RUN_ENDED, 0);
}

bool InstallService::EndRuns(unsigned timeout_ms) {
  retry_pending_ = false;
  stopping_ = true;
  if (!platform::PumpMessagesUntil([this] { return !RunActive(); }, timeout_ms)) {
    std::fprintf(stderr, "kivelo install: the installation's threads did not end in %u ms\n",
                 timeout_ms);
    return false;
  }
  RemoveRunLeftovers();
  return true;
}

// Package files (the empty ones made for the records included), partial downloads, setup
// programs, and the unpacked package of the embedded mode.
void InstallService::RemoveRunLeftovers() {
  for (const auto& m : catalogue_.modules()) {
    if (m.packagePath.empty()) continue;
    for (const char16_t* suffix : {u"", u".temp", u".exe"}) DeleteTree(m.packagePath + suffix);
  }
  DeleteTree(AddBackslash(platform::TempDirectory()) + kUnpackDirName);
}

ModuleInfo InstallService::FindModule(std::u16string_view app_path) const {
  return catalogue_.FindModule(app_path);
}
void InstallService::SetModuleSelected(std::u16string_view app_path, bool selected) {
  catalogue_.SetModuleSelected(app_path, selected);
}
bool InstallService::IsWallPaperSelected() const { return catalogue_.IsWallPaperSelected(); }
bool InstallService::IsGameCenterSelected() const { return catalogue_.IsGameCenterSelected(); }
int64_t InstallService::GameCenterUnzipSize() const { return catalogue_.GameCenterUnzipSize(); }
std::u16string InstallService::MainVersion() const { return catalogue_.MainVersion(); }
std::vector<int32_t> InstallService::ReportModuleIds() const {
  return catalogue_.ReportModuleIds();
}

std::u16string InstallService::LauncherPath() const {
  return AddBackslash(install_dir_) + u"Starter.exe";
}

void InstallService::OnDownloadProgress(int32_t percent, int64_t done, int64_t total,
                                        int32_t reserved, const std::u16string& tag) {
  auto step = std::make_unique<DownloadStepEvent>();
  step->percent = percent;
  step->done = done;
  step->total = total;
  step->reserved = reserved;
  step->name = tag;
  service_window_handle_.Post(UM_DOWNLOAD_STEP, 1, std::move(step));
}

void InstallService::PostToMain(uint32_t id, int64_t wparam,
                                std::unique_ptr<platform::MessageRecord> record) const {
  main_window_.Post(id, wparam, std::move(record));
}

void InstallService::ServiceWindowProc(Message& m) {
  switch (m.id) {
    case UM_MANIFEST_RESULT: {
      auto* result = m.RecordAs<ModuleListRecord>();
      if (m.wparam == 0 || result == nullptr) {
        PostToMain(UM_MANIFEST_READY, 0);
        break;
      }
      catalogue_ = std::move(result->list);
      InitialSelectionInputs in;
      in.generation = LeadingVersionNumber(prior_install_.productVersion);
      in.protected_names = protected_names_;
      in.module_dirs = prior_module_folders_;
      in.edition_gold = edition_gold_;
      in.edition_mira = edition_mira_;
      in.install_dir = install_dir_;
      catalogue_.ApplyInitialSelection(in);
      PostToMain(UM_MANIFEST_READY, 1);
      break;
    }
    case UM_MIGRATE_STEP:
      if (auto* step = m.RecordAs<MigrationProgress>()) {
        PostToMain(UM_MIGRATE_PROGRESS, 0, std::make_unique<MigrationProgress>(*step));
      }
      break;
    case UM_DOWNLOAD_STEP:
      OnDownloadStep(m);
      break;
    case UM_MODULE_PLACED:
      OnModulePlaced(m);
      break;
    case UM_UNZIP_FILE:
      PostToMain(UM_EXTRACT_FILE, 0, std::move(m.record));
      break;
    case UM_UNZIP_PROGRESS: {
      auto count = catalogue_.CountPlaced();
      double n = count.selected == 0 ? 1.0 : double(count.selected);
      int64_t share = int64_t(std::trunc(1.0 / n * double(m.wparam)));
      int64_t placed = int64_t(std::trunc(double(count.placed) / n * -100.0));
      PostToMain(UM_EXTRACT_PERCENT, share - placed);
      break;
    }
    case UM_DOWNLOADS_ISSUED:
      all_downloads_started_ = true;
      break;
    case UM_RUN_END:
      // A run with nothing left to place (an empty selection) goes to the finishing steps.
      FinishIfAllPlaced();
      break;
    case UM_FINISH_DONE:
      PostToMain(UM_FINISHED, m.wparam);
      break;
    case UM_WORKER_END:
      OnRunThreadEnded();
      break;
    default:
      break;
  }
}

void InstallService::OnDownloadStep(Message& m) {
  auto* step = m.RecordAs<DownloadStepEvent>();
  if (step == nullptr) return;
  auto progress = std::make_unique<DownloadProgress>();
  progress->name = step->name;
  if (m.wparam == 0) {
    PostToMain(UM_DOWNLOAD_PROGRESS, 0, std::move(progress));
    return;
  }
  if (step->done == step->total) catalogue_.MarkDownloaded(step->name);
  catalogue_.SetDownloadedBytes(step->name, step->done);
  auto sums = catalogue_.SumDownloadBytes(step->name);
  progress->done = step->done + sums.others;
  progress->total = sums.total;
  progress->percent = Percent(double(progress->done), double(progress->total));
  PostToMain(UM_DOWNLOAD_PROGRESS, 1, std::move(progress));
}

void InstallService::OnModulePlaced(Message& m) {
  auto* placed = m.RecordAs<PlacedEvent>();
  if (placed == nullptr) return;
  auto progress = std::make_unique<InstallProgress>();
  progress->name = placed->name;
  if (m.wparam == 0) {
    PostToMain(UM_INSTALL_PROGRESS, 0, std::move(progress));
    return;
  }
  catalogue_.MarkPlaced(placed->name);
  auto count = catalogue_.CountPlaced();
  progress->placed = count.placed;
  progress->selected = count.selected;
  progress->percent = Percent(count.placed, count.selected);
  // Before every package is down the progress page shows download progress, not placements.
  if (catalogue_.AllSelectedDownloaded(mode_))
    PostToMain(UM_INSTALL_PROGRESS, 1, std::move(progress));
  FinishIfAllPlaced();
}

void InstallService::FinishIfAllPlaced() {
  // A later placement (a setup program of the run still going) must not start a second pass
  // that could be cut off by the end of the process.
  if (finish_started_ || !catalogue_.AllSelectedPlaced()) return;
  finish_started_ = true;
  PostToMain(UM_FINISHING);
  FinishInputs in;
  in.service_window = service_window_handle_;
  in.install_dir = install_dir_;
  in.resource_dir = resource_dir_;
  in.game_dir = game_dir_;
  in.data_dir = data_dir_;
  in.start_on_boot = start_on_boot_;
  in.wallpaper_selected = catalogue_.IsWallPaperSelected();
  in.gamecenter_selected = catalogue_.IsGameCenterSelected();
  in.main_version = catalogue_.MainVersion();
  in.browser = catalogue_.FindModule(u"KiveloBrowser");
  StartRunThread([in = std::move(in)]() mutable { FinishThread(std::move(in)); });
}

}  // namespace kivelo
