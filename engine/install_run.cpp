#include <cstdio>
#include <map>
#include <mutex>

#include "engine/component_download.h"
#include "engine/directory_rules.h"
#include "engine/engine_messages.h"
#include "engine/engine_threads.h"
#include "engine/workspace.h"
#include "extract/extract_package.h"
#include "system/process_control.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// The extractor's messages go to the service window.
class ServiceWindowTarget : public UnzipMessageTarget {
 public:
  explicit ServiceWindowTarget(platform::WindowHandle window) : window_(std::move(window)) {}
  void PostTextMessage(uint32_t message, std::unique_ptr<std::u16string> text) override {
    window_.Post(message, 0, std::make_unique<TextRecord>(std::move(*text)));
  }
  void PostValueMessage(uint32_t message, uint32_t value,
                        std::unique_ptr<std::u16string> text) override {
    window_.Post(message, value, std::make_unique<TextRecord>(std::move(*text)));
  }

 private:
  platform::WindowHandle window_;
};

void PostPlaced(const platform::WindowHandle& window, const ModuleInfo& m, bool ok) {
  auto event = std::make_unique<PlacedEvent>();
  event->name = m.appPath;
  if (ok) event->percent = 100;
  window.Post(UM_MODULE_PLACED, ok ? 1 : 0, std::move(event));
}

// A downloaded package stays until the last placement using it is done: a retry run may start
// a second extraction of a package whose first extraction is still running (the package is
// complete, so it is not fetched again), and the first must not delete it under the second.
// A claim is taken on the run thread before the completeness test and handed to the thread
// that extracts.
class PackageClaim {
 public:
  explicit PackageClaim(std::u16string path) : path_(std::move(path)) {
    std::lock_guard lock(mutex_);
    ++users_[path_];
  }
  PackageClaim(PackageClaim&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  PackageClaim(const PackageClaim&) = delete;
  PackageClaim& operator=(const PackageClaim&) = delete;
  ~PackageClaim() { Release(false); }

  // Gives the claim up; with `remove`, the last user deletes the package (under the lock, so no
  // new claim can see it complete and then lose it).
  void Release(bool remove) {
    if (path_.empty()) return;
    std::lock_guard lock(mutex_);
    if (--users_[path_] == 0) {
      users_.erase(path_);
      if (remove) DeleteTree(path_);
    }
    path_.clear();
  }

 private:
  static inline std::mutex mutex_;
  static inline std::map<std::u16string, int> users_;
  std::u16string path_;
};

void ExtractThread(platform::WindowHandle window, std::u16string archive, ModuleInfo m,
                   std::shared_ptr<PackageClaim> claim, bool remove_after) {
  ServiceWindowTarget target(window);
  Kivelo7z sink(&target, m.appPath);
  CreateDirectoryTree(m.installDir);
  bool ok = ExtractPackage(sink, archive, m.installDir, false);
  // A package that failed to extract goes too: kept, it would pass the completeness test of
  // the retry and fail the same way every time.
  claim->Release(remove_after);
  PostPlaced(window, m, ok);
}

// The Android simulator comes as a setup program (already checked, see SetupProgram): it runs
// into the game directory. Its outcome is not reported; the module counts as placed either way.
void SetupThread(platform::WindowHandle window, std::u16string setup, ModuleInfo m) {
  std::u16string target = AddBackslash(m.installDir) + m.appPath;
  if (RunSilentSetup(setup, target)) DeleteTree(setup);
  PostPlaced(window, m, true);
}

// Embedded packages stay: they are the installer's own, and a retry extracts the browser again.
void StartExtract(InstallService& service, const ModuleInfo& m, PackageClaim claim) {
  bool remove_after = service.Mode() == InstallMode::kOnline;
  service.StartRunThread(
      [window = service.ServiceWindow(), archive = LocalPackagePath(service, m), m,
       claim = std::make_shared<PackageClaim>(std::move(claim)),
       remove_after] { ExtractThread(window, archive, m, claim, remove_after); });
}

// Extracts a resource archive on the run thread, silently, and removes it afterwards.
void ExtractResource(InstallService& service, std::u16string_view url, std::u16string_view prefix,
                     const std::u16string& dest) {
  std::u16string archive = FetchResourceArchive(service, url, prefix);
  Kivelo7z silent;
  ExtractPackage(silent, archive, dest, true);
  // A failed fetch or extraction leaves its files in the temporary directory otherwise.
  if (service.Mode() == InstallMode::kOnline) {
    DeleteTree(archive);
    DeleteTree(archive + u".temp");
  }
}

// False when the run must end (the failure has been posted).
bool PlaceOther(InstallService& service, const ModuleInfo& m) {
  PackageClaim claim(LocalPackagePath(service, m));
  if (DownloadPackage(service, m) == FetchResult::kFailed) return false;
  if (m.isArchive) StartExtract(service, m, std::move(claim));
  if (!m.configUrl.empty() && FetchConfigFile(service, m) == FetchResult::kFailed) return false;
  if (m.appPath == u"Main" && !m.resourceUrl.empty() && !service.HasSettingsFile()) {
    ExtractResource(service, m.resourceUrl, u"mainresource", service.DataDir());
  }
  if (m.appPath == u"WallPaper" && IsThemeLibraryEmpty(service.ResourceDir()) &&
      !m.defaultPaperUrl.empty()) {
    CreateDirectoryTree(service.ResourceDir());
    ExtractResource(service, m.defaultPaperUrl, u"defaultpaper", service.ResourceDir());
  }
  if (m.appPath == u"Rainmeter" && !m.defaultSkinUrl.empty()) {
    ExtractResource(service, m.defaultSkinUrl, u"defaultrainmeterskin", service.DataDir());
  }
  return true;
}

}  // namespace

void InstallRunThread(InstallService& service, ModuleList list) {
  PrepareWorkspaceOnce(service);
  MigrateResourcesOnce(service);
  // Only an installation recorded on the machine names a service to stop: without one the path
  // would be relative and run whatever program lies at it in the current folder.
  const std::u16string& prior_dir = service.PriorInstall().installDir;
  if (HasEarlierInstallation(service) && prior_dir.size() >= 3 && prior_dir[1] == u':' &&
      prior_dir[2] == u'\\') {
    RunServiceCommand(AddBackslash(prior_dir) + u"Main\\kiveloservice.exe", u"uninstall");
  }
  CreateDirectoryTree(service.InstallDir());

  // The browser first, then the Android simulator, then everything else in catalogue order.
  for (const auto& m : list.modules()) {
    if (m.appPath != u"KiveloBrowser" || !m.selected) continue;
    PackageClaim claim(LocalPackagePath(service, m));
    if (DownloadPackage(service, m) == FetchResult::kFailed) return;
    StartExtract(service, m, std::move(claim));
  }
  for (const auto& m : list.modules()) {
    if (m.appPath != u"AndroidSimulator" || !m.selected) continue;
    std::u16string setup;
    if (SetupProgram(service, m, &setup) == FetchResult::kFailed) return;
    ModuleInfo copy = m;
    copy.installDir = service.GameDir();
    service.StartRunThread([window = service.ServiceWindow(), setup = std::move(setup), copy] {
      SetupThread(window, setup, copy);
    });
  }
  for (const auto& m : list.modules()) {
    if (!m.selected || m.placed || m.appPath == u"KiveloBrowser" ||
        m.appPath == u"AndroidSimulator") {
      continue;
    }
    if (!PlaceOther(service, m)) return;
  }
  service.ServiceWindow().Post(UM_DOWNLOADS_ISSUED);
  service.ServiceWindow().Post(UM_RUN_END);
}

}  // namespace kivelo
