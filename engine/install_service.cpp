#include "engine/install_service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "deployment.h"
#include "engine/engine_messages.h"
#include "engine/engine_threads.h"
#include "engine/install_presenter.h"
#include "system/earlier_installation.h"
#include "system/process_control.h"
#include "util/file_util.h"
#include "util/profile_util.h"
#include "util/run_temp_folder.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

using platform::Message;

// Truncated percentage; 0 when the whole is not positive (an unknown or empty total would
// otherwise divide by zero).
int32_t Percent(double part, double whole) {
  // Written as a negated comparison so that a NaN whole also gives 0.
  if (!(whole > 0)) return 0;
  double p = std::trunc(part / whole * 100.0);
  // Converting a double outside the int32_t range is undefined, so such a result becomes 0. In the
  // normal case 1 of 3 gives 33.
  if (!(p >= -2147483648.0 && p <= 2147483647.0)) return 0;
  return int32_t(p);
}

}  // namespace

bool InstallService::Initialize(const InitParams& params) {
  owner_.Check();
  // Nothing of an earlier Initialize carries over.
  catalogue_ = ModuleList();
  manifest_copy_.clear();
  start_on_boot_ = true;
  all_downloads_started_ = retry_pending_ = finish_started_ = false;
  workspace_prepared_ = resources_migrated_ = false;
  protected_names_.clear();
  prior_module_folders_.clear();

  main_window_ = params.main_window;
  service_window_ =
      std::make_unique<platform::MessageWindow>([this](Message& m) { ServiceWindowProc(m); });
  sink_ = std::make_shared<RunSink>(service_window_->handle());

  RunContext c;
  c.mode = params.mode;
  c.data_dir = params.data_dir;
  c.package = params.package;
  c.trust = params.trust;
  c.service_window = service_window_->handle();
  c.prior_install = ReadInstalledProduct();
  suite_processes_ = SuiteProcessList();
  widget_processes_ = WidgetProcessList(c.data_dir);
  ProtectedComponentNames(&protected_names_);
  ListComponentDirs(c.prior_install.installDir, &prior_module_folders_);

  std::u16string dir = AddBackslash(c.data_dir);
  c.manifest_url =
      ReadProfileString(dir + u"devconfig.ini", u"install", u"urlrequest",
                        deployment::kPackageBaseUrl) +
      ReadProfileString(dir + u"devconfig.ini", u"install", u"filewidget", u"widgets_config.kive");
  c.has_settings_file = !c.data_dir.empty() && FileExists(dir + u"settings.ini");
  context_ = std::move(c);

  edition_gold_ = ModuleFileName() == u"installergold.exe";
  edition_mira_ = ModuleFileName() == u"installermira.exe";
  return true;
}

void InstallService::RequestManifest() {
  owner_.Check();
  // Started outside sink_, unlike the threads of a run, so the end of this one does not pass
  // through OnRunThreadEnded.
  platform::StartWorkerThread([context = context_] { ManifestThread(context); });
}

void InstallService::TakeRequest(const RunRequest& request) {
  const InstallDirectories& dirs = request.directories;
  for (auto [text, kept] : {std::pair{&dirs.install, &context_.dirs.install},
                            std::pair{&dirs.resource, &context_.dirs.resource},
                            std::pair{&dirs.game, &context_.dirs.game}}) {
    if (!text->empty()) *kept = StripBackslash(*text);
  }
  start_on_boot_ = request.start_on_boot;
  const auto& chosen = request.selection;
  for (auto& m : catalogue_.modules()) {
    if (!dirs.install.empty()) m.installDir = context_.dirs.install;
    m.selected = std::find(chosen.begin(), chosen.end(), m.appPath) != chosen.end();
  }
}

bool InstallService::StartInstall(const RunRequest& request) {
  owner_.Check();
  // A run under way keeps its own copies; the catalogue's accounting follows the new request,
  // which is the same selection for a retry.
  TakeRequest(request);
  if (RunActive()) {
    retry_pending_ = true;
    return true;
  }
  BeginRun();
  return true;
}

// Starts a run on snapshots of the context and the catalogue. The placed marks travel with the
// list, so a retry skips modules already placed, apart from the browser and the simulator, which
// the run thread handles without looking at that mark.
void InstallService::BeginRun() {
  sink_->Resume();
  all_downloads_started_ = false;
  finish_started_ = false;
  RunContext run = context_;
  run.manifest_copy = SharedBytes::Own(manifest_copy_);
  // The exchange returns the old value: the first run after Initialize gets true, later ones
  // false. The step counts as used once a run starts, whatever becomes of that run.
  run.prepare_workspace = !std::exchange(workspace_prepared_, true);
  run.migrate_resources = !std::exchange(resources_migrated_, true);
  sink_->StartThread([run = std::move(run), sink = sink_, list = catalogue_]() mutable {
    InstallRunThread(run, sink, std::move(list));
  });
}

void InstallService::OnRunThreadEnded() {
  // False while other threads of the run remain; only the last one to end goes further.
  if (!sink_->ThreadEnded()) return;
  if (retry_pending_) {
    retry_pending_ = false;
    BeginRun();
    PostToMain(UM_RUN_ENDED, 1);
    return;
  }
  PostToMain(UM_RUN_ENDED, 0);
}

bool InstallService::EndRuns(unsigned timeout_ms) {
  owner_.Check();
  // Cleared before pumping, because the pump can deliver the last UM_WORKER_END, and
  // OnRunThreadEnded would then begin a new run.
  retry_pending_ = false;
  if (sink_) sink_->Stop();
  // Thread ends arrive as messages for this thread, so a plain blocking wait would never see them.
  if (!platform::PumpMessagesUntil([this] { return !RunActive(); }, timeout_ms)) {
    std::fprintf(stderr, "kivelo install: the installation's threads did not end in %u ms\n",
                 timeout_ms);
    // The run folder is left alone here, since threads still going may be using its files.
    return false;
  }
  RemoveRunLeftovers();
  return true;
}

// Package files (the empty ones made for the records included), partial downloads, setup
// programs, resource archives and the unpacked package of the embedded mode: all in the
// process's run folder, which goes with them.
void InstallService::RemoveRunLeftovers() {
  if (!RemoveRunTempDirectory()) {
    std::fprintf(stderr, "kivelo install: the run's temporary folder could not be removed\n");
  }
}

// The catalogue checks its own thread: these forward to it.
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
std::vector<std::u16string> InstallService::SelectedModules() const {
  std::vector<std::u16string> keys;
  for (const ModuleInfo& m : Catalogue().modules()) {
    if (m.selected) keys.push_back(m.appPath);
  }
  return keys;
}
std::vector<int32_t> InstallService::ReportModuleIds() const {
  return catalogue_.ReportModuleIds();
}

std::u16string InstallService::LauncherPath() const {
  return AddBackslash(InstallDir()) + u"Starter.exe";
}

void InstallService::PostToMain(uint32_t id, int64_t wparam,
                                std::unique_ptr<platform::MessageRecord> record) const {
  main_window_.Post(id, wparam, std::move(record));
}

void InstallService::ServiceWindowProc(Message& m) {
  owner_.Check();
  // What the main window gets as the workers sent it.
  if (const EngineEvent* passed_on = FindEngineEventForwardedFrom(m.id)) {
    PostToMain(passed_on->id, m.wparam, std::move(m.record));
    return;
  }
  switch (m.id) {
    case UM_MANIFEST_RESULT: {
      auto* result = m.RecordAs<ModuleListRecord>();
      // A list whose size queries failed still leaves its manifest text.
      if (result != nullptr) manifest_copy_ = std::move(result->manifest);
      if (m.wparam == 0 || result == nullptr) {
        // A refusal says why; the main window shows it apart from a server out of reach.
        std::unique_ptr<platform::MessageRecord> why;
        if (auto* refused = m.RecordAs<ManifestRefused>()) {
          why = std::make_unique<ManifestRefused>(refused->reason);
        }
        PostToMain(UM_MANIFEST_READY, 0, std::move(why));
        break;
      }
      catalogue_ = std::move(result->list);
      InitialSelectionInputs in;
      in.generation = LeadingVersionNumber(context_.prior_install.productVersion);
      in.protected_names = protected_names_;
      in.module_dirs = prior_module_folders_;
      in.edition_gold = edition_gold_;
      in.edition_mira = edition_mira_;
      in.install_dir = context_.dirs.install;
      catalogue_.ApplyInitialSelection(in);
      PostToMain(UM_MANIFEST_READY, 1);
      break;
    }
    case UM_DOWNLOAD_STEP:
      OnDownloadStep(m);
      break;
    case UM_MODULE_PLACED:
      OnModulePlaced(m);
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
  // Equal counts mean the package is complete; OnModulePlaced relies on this mark through
  // AllSelectedDownloaded.
  if (step->done == step->total) catalogue_.MarkDownloaded(step->name);
  catalogue_.SetDownloadedBytes(step->name, step->done);
  auto sums = catalogue_.SumDownloadBytes(step->name);
  // The main window gets figures for the whole selection, not the step's own percentage: 30 bytes
  // done here, 50 from the others and a total of 200 give 40 percent.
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
  // A failed module gets no placed mark, so AllSelectedPlaced cannot hold while it stays selected,
  // and the finishing steps wait for a retry.
  if (m.wparam == 0) {
    PostToMain(UM_INSTALL_PROGRESS, 0, std::move(progress));
    return;
  }
  // Marked before counting, so this module is included: the first of three placed reports 33
  // percent.
  catalogue_.MarkPlaced(placed->name);
  auto count = catalogue_.CountPlaced();
  progress->placed = count.placed;
  progress->selected = count.selected;
  progress->percent = Percent(count.placed, count.selected);
  // Before every package is down the progress page shows download progress, not placements.
  if (catalogue_.AllSelectedDownloaded(context_.mode))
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
  in.service_window = context_.service_window;
  in.dirs = context_.dirs;
  in.data_dir = context_.data_dir;
  in.start_on_boot = start_on_boot_;
  in.wallpaper_selected = catalogue_.IsWallPaperSelected();
  in.gamecenter_selected = catalogue_.IsGameCenterSelected();
  in.main_version = catalogue_.MainVersion();
  in.browser = catalogue_.FindModule(u"KiveloBrowser");
  sink_->StartThread([in = std::move(in)]() mutable { FinishThread(std::move(in)); });
}

}  // namespace kivelo
