// The install engine: one object for the process that owns the module catalogue, the chosen
// directories and the settings read at start, and a hidden message window through which all of
// its worker threads report. The main window drives it with a few operations and learns
// everything back as UM_* messages (engine_messages.h).
//
// Bound to the window thread (the thread that calls Initialize): every public operation and the
// service window's procedure run there. Worker threads only read members that were fixed
// before they started and report by posting to the service window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/install_mode.h"
#include "engine/module_list.h"
#include "net/http_download_to_file.h"
#include "platform/message_window.h"
#include "system/product_registration.h"
#include "util/byte_buffer.h"

namespace kivelo {

struct InitParams {
  platform::WindowHandle main_window;  // receives the UM_* messages
  InstallMode mode = InstallMode::kOnline;
  std::u16string data_dir;                // ResolveDataDir's answer
  const uint8_t* package_data = nullptr;  // Embedded mode: the package archive, not owned
  uint32_t package_size = 0;
};

class InstallService : public IHttpDownloadToFileCalback {
 public:
  // Created on first use; lives until the process ends.
  static InstallService& Instance();

  // Creates the service window, reads the earlier installation, the process lists and the
  // settings files. Returns true.
  bool Initialize(const InitParams& params);
  // Starts a manifest request; its end arrives as UM_MANIFEST_READY.
  void RequestManifest();
  // Empty texts are ignored; one trailing backslash is removed.
  void SetInstallDir(std::u16string_view dir);
  void SetResourceDir(std::u16string_view dir);
  void SetGameDir(std::u16string_view dir);
  // Starts an install run over a copy of the catalogue (also the answer to a retry). At most
  // one run works at a time: asked while threads of the run before are still going (a retry
  // answered quickly), the new run starts when the last of them has ended, announced by
  // UM_RUN_ENDED (1). Asking again before then changes nothing. True.
  bool StartInstall();
  // True while a thread of a run (the run thread, a placement, the finishing steps) is going.
  bool RunActive() const { return workers_.load() > 0; }
  // True while a retry waits for the run before it to end.
  bool RetryPending() const { return retry_pending_; }
  // The end of the process: drops a pending retry, stops the run's fetching (a transfer under way
  // is cut off within about a second), waits (pumping this
  // thread's messages) until every thread of the run has ended, at most `timeout_ms`, then removes
  // what the runs left in the temporary directory (package files, partial downloads): nothing can
  // resume them any more. False, with nothing removed, when threads still run at the bound.
  bool EndRuns(unsigned timeout_ms);
  // True once EndRuns was called: the run thread fetches nothing more.
  bool Stopping() const { return stopping_.load(); }
  // Starts `body` as a thread of the current run; callable from any thread of the run.
  void StartRunThread(std::function<void()> body);

  // Catalogue queries and changes.
  const ModuleList& Catalogue() const { return catalogue_; }
  ModuleInfo FindModule(std::u16string_view app_path) const;
  void SetModuleSelected(std::u16string_view app_path, bool selected);
  bool IsWallPaperSelected() const;
  bool IsGameCenterSelected() const;
  int64_t GameCenterUnzipSize() const;
  std::u16string MainVersion() const;
  std::vector<int32_t> ReportModuleIds() const;

  // The product directory joined with "Starter.exe".
  std::u16string LauncherPath() const;

  // Called on a downloading thread: posts the step to the service window.
  void OnDownloadProgress(int32_t percent, int64_t done, int64_t total, int32_t reserved,
                          const std::u16string& tag) override;
  // Called on a downloading thread: once the process is ending (EndRuns), a transfer under way
  // stops instead of holding the end up until it completes.
  bool DownloadCancelled() const override { return Stopping(); }

  // What the main window reads and writes.
  const InstalledProductInfo& PriorInstall() const { return prior_install_; }
  const std::u16string& PreviousVersion() const { return prior_install_.productVersion; }
  const std::vector<std::u16string>& SuiteProcesses() const { return suite_processes_; }
  const std::vector<std::u16string>& WidgetProcesses() const { return widget_processes_; }
  bool AllDownloadsStarted() const { return all_downloads_started_; }
  bool StartOnBoot() const { return start_on_boot_; }
  void SetStartOnBoot(bool on) { start_on_boot_ = on; }

  // Fixed before the worker threads start; they read them.
  InstallMode Mode() const { return mode_; }
  const std::u16string& InstallDir() const { return install_dir_; }
  const std::u16string& ResourceDir() const { return resource_dir_; }
  const std::u16string& GameDir() const { return game_dir_; }
  const std::u16string& DataDir() const { return data_dir_; }
  const std::u16string& ManifestBaseUrl() const { return manifest_base_url_; }
  const std::u16string& ManifestFileName() const { return manifest_file_name_; }
  bool HasSettingsFile() const { return has_settings_file_; }
  bool EditionGold() const { return edition_gold_; }
  bool EditionMira() const { return edition_mira_; }
  const uint8_t* PackageData() const { return package_data_; }
  uint32_t PackageSize() const { return package_size_; }
  const ByteBuffer& ManifestCopy() const { return manifest_copy_; }
  platform::WindowHandle ServiceWindow() const { return service_window_handle_; }

  // The manifest thread's one write, made before it posts its result.
  void StoreManifestCopy(ByteBuffer bytes) { manifest_copy_ = std::move(bytes); }

 private:
  InstallService() = default;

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

  platform::WindowHandle main_window_;
  std::u16string install_dir_;
  std::u16string resource_dir_;
  std::u16string game_dir_;
  std::u16string data_dir_;
  ByteBuffer manifest_copy_;
  ModuleList catalogue_;
  std::unique_ptr<platform::MessageWindow> service_window_;
  platform::WindowHandle service_window_handle_;
  bool start_on_boot_ = true;
  InstallMode mode_ = InstallMode::kOnline;
  InstalledProductInfo prior_install_;
  std::vector<std::u16string> suite_processes_;
  std::vector<std::u16string> protected_names_;
  std::vector<std::u16string> widget_processes_;
  std::vector<std::u16string> prior_module_folders_;
  std::u16string manifest_base_url_;
  std::u16string manifest_file_name_;
  bool has_settings_file_ = false;
  const uint8_t* package_data_ = nullptr;
  uint32_t package_size_ = 0;
  bool edition_gold_ = false;
  bool edition_mira_ = false;
  bool all_downloads_started_ = false;
  // Threads of the current run still going; raised by the thread that starts one, lowered on
  // the window thread by its UM_WORKER_END, so it reaches 0 only after their last messages.
  std::atomic<int> workers_{0};
  std::atomic<bool> stopping_{false};
  bool retry_pending_ = false;
  bool finish_started_ = false;
};

}  // namespace kivelo
