// The install engine: owns the module catalogue, the settings read at start and a hidden message
// window through which all of its worker threads report. The program's start-up makes one and
// hands it to the face (the window or the unattended mode), which drives it with a few
// operations, a run being one RunRequest, and learns everything back as UM_* messages
// (engine_messages.h).
//
// Bound to the thread that makes it (the window thread): every public operation and the
// service window's procedure run there (checked). Worker threads never see the service: each
// gets a RunContext copy of what it reads and reports through the RunSink (run_context.h).
// Initialize starts afresh, so one process may run several installations one after another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/install_mode.h"
#include "engine/manifest_trust.h"
#include "engine/module_list.h"
#include "engine/run_context.h"
#include "platform/message_window.h"
#include "platform/thread_checker.h"
#include "system/product_registration.h"
#include "util/byte_buffer.h"

namespace kivelo {

struct InitParams {
  platform::WindowHandle main_window;  // receives the UM_* messages
  InstallMode mode = InstallMode::kOnline;
  std::u16string data_dir;  // ResolveDataDir's answer
  SharedBytes package;      // Embedded mode: the package archive
  // The keys the manifest's signature is checked with, and whether one is required.
  ManifestTrust trust = DeploymentManifestTrust();
};

// Everything an install run takes from the face: one value, kept by the face for its retries.
struct RunRequest {
  InstallDirectories directories;
  bool start_on_boot = true;
  // The app paths of the modules to install (SelectedModules gives the catalogue's).
  std::vector<std::u16string> selection;
};

class InstallService {
 public:
  InstallService() = default;
  InstallService(const InstallService&) = delete;
  InstallService& operator=(const InstallService&) = delete;

  // Creates the service window, reads the earlier installation, the process lists and the
  // settings files; forgets everything of an earlier Initialize (threads still running from
  // then report to a window that is gone). Returns true.
  bool Initialize(const InitParams& params);
  // Starts a manifest request; its end arrives as UM_MANIFEST_READY.
  void RequestManifest();
  // Starts an install run of `request` (a retry gives the same request again). Of its
  // directories, empty texts are ignored (the earlier value stays) and one trailing backslash
  // is removed. The catalogue takes the request's selection: exactly the modules it names are
  // installed and counted. At most one run works at a time: asked while threads of the run
  // before are still going (a retry answered quickly), the new run starts when the last of
  // them has ended, announced by UM_RUN_ENDED (1); asking again before then only replaces the
  // request that run is to take. True.
  bool StartInstall(const RunRequest& request);
  // True while a thread of a run (the run thread, a placement, the finishing steps) is going.
  bool RunActive() const { return sink_ && sink_->Active(); }
  // True while a retry waits for the run before it to end.
  bool RetryPending() const {
    owner_.Check();
    return retry_pending_;
  }
  // The end of the process: drops a pending retry, stops the run's fetching (a transfer under way
  // is cut off within about a second), waits (pumping this thread's messages) until every
  // thread of the run has ended, at most `timeout_ms`, then removes the process's run folder
  // from the temporary directory (package files, partial downloads): nothing can resume them
  // any more. False, with nothing removed, when threads still run at the bound (a later
  // installer's start removes the folder once this process has ended).
  bool EndRuns(unsigned timeout_ms);

  // Catalogue queries and changes.
  const ModuleList& Catalogue() const {
    owner_.Check();
    return catalogue_;
  }
  ModuleInfo FindModule(std::u16string_view app_path) const;
  void SetModuleSelected(std::u16string_view app_path, bool selected);
  // The app paths of the catalogue's selected modules, in order: a request's selection.
  std::vector<std::u16string> SelectedModules() const;
  bool IsWallPaperSelected() const;
  bool IsGameCenterSelected() const;
  int64_t GameCenterUnzipSize() const;
  std::u16string MainVersion() const;
  std::vector<int32_t> ReportModuleIds() const;

  // The product directory joined with "Starter.exe".
  std::u16string LauncherPath() const;

  // What the main window reads and writes.
  const InstalledProductInfo& PriorInstall() const {
    owner_.Check();
    return context_.prior_install;
  }
  const std::u16string& PreviousVersion() const { return PriorInstall().productVersion; }
  const std::vector<std::u16string>& SuiteProcesses() const {
    owner_.Check();
    return suite_processes_;
  }
  const std::vector<std::u16string>& WidgetProcesses() const {
    owner_.Check();
    return widget_processes_;
  }
  // UM_DOWNLOADS_ISSUED of the current run has arrived.
  bool AllDownloadsStarted() const {
    owner_.Check();
    return all_downloads_started_;
  }

  InstallMode Mode() const { return Context().mode; }
  // The install directory of the last request (empty before one).
  const std::u16string& InstallDir() const { return Context().dirs.install; }
  const std::u16string& DataDir() const { return Context().data_dir; }
  bool HasSettingsFile() const { return Context().has_settings_file; }
  const ByteBuffer& ManifestCopy() const {
    owner_.Check();
    return manifest_copy_;
  }

 private:
  const RunContext& Context() const {
    owner_.Check();
    return context_;
  }
  void ServiceWindowProc(platform::Message& message);
  void OnDownloadStep(platform::Message& message);
  void OnModulePlaced(platform::Message& message);
  void BeginRun();
  void OnRunThreadEnded();
  // The finishing steps, once per run, when every selected module is placed.
  void FinishIfAllPlaced();
  void RemoveRunLeftovers();
  void PostToMain(uint32_t id, int64_t wparam = 0,
                  std::unique_ptr<platform::MessageRecord> record = nullptr) const;

  // Takes the request's directories, start-on-boot choice and selection for the next run.
  void TakeRequest(const RunRequest& request);

  platform::ThreadChecker owner_{"InstallService"};
  platform::WindowHandle main_window_;
  // What the next worker is given; the directories are the last request's.
  RunContext context_;
  ByteBuffer manifest_copy_;
  ModuleList catalogue_;
  std::unique_ptr<platform::MessageWindow> service_window_;
  // Shared with the workers of this Initialize's runs; counts them and stops them.
  std::shared_ptr<RunSink> sink_;
  bool start_on_boot_ = true;
  std::vector<std::u16string> suite_processes_;
  std::vector<std::u16string> protected_names_;
  std::vector<std::u16string> widget_processes_;
  std::vector<std::u16string> prior_module_folders_;
  bool edition_gold_ = false;
  bool edition_mira_ = false;
  bool all_downloads_started_ = false;
  bool retry_pending_ = false;
  bool finish_started_ = false;
  // The one-time steps have been handed to a run (the first of this Initialize).
  bool workspace_prepared_ = false;
  bool resources_migrated_ = false;
};

}  // namespace kivelo
