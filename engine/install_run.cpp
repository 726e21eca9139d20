#include <cstdio>
#include <map>
#include <mutex>

#include "engine/component_download.h"
#include "engine/engine_messages.h"
#include "engine/engine_threads.h"
#include "engine/workspace.h"
#include "extract/extract_package.h"
#include "system/earlier_installation.h"
#include "system/process_control.h"
#include "util/file_util.h"
#include "util/path_check.h"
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
  bool ok = ExtractPackage(sink, archive, m.installDir, m.unzipSize, false);
  // A package that failed to extract goes too: kept, it would pass the completeness test of
  // the retry and fail the same way every time.
  claim->Release(remove_after);
  PostPlaced(window, m, ok);
}

// The Android simulator comes as a setup program (already checked, see SetupProgram, and still
// held since): it runs into the game directory. Its outcome is not reported; the module counts
// as placed either way.
void SetupThread(platform::WindowHandle window, platform::HeldFile setup, ModuleInfo m) {
  std::u16string target = AddBackslash(m.installDir) + m.appPath;
  const std::u16string path = setup.path();
  const bool ran = RunSilentSetup(setup, target);
  // Let go before the deletion: Windows deletes no file held open without delete sharing.
  { platform::HeldFile closed = std::move(setup); }
  if (ran) DeleteTree(path);
  PostPlaced(window, m, true);
}

// Embedded packages stay: they are the installer's own, and a retry extracts the browser again.
void StartExtract(const RunContext& run, RunSink& sink, const ModuleInfo& m, PackageClaim claim) {
  bool remove_after = run.mode == InstallMode::kOnline;
  sink.StartThread([window = run.service_window, archive = LocalPackagePath(run, m), m,
                    claim = std::make_shared<PackageClaim>(std::move(claim)),
                    remove_after] { ExtractThread(window, archive, m, claim, remove_after); });
}

// Extracts a resource archive on the run thread, silently, and removes it afterwards.
// `declared_size` is its unpacked size from the manifest, 0 where none is given. False (the
// failure posted) when the archive does not match its digest.
bool ExtractResource(const RunContext& run, RunSink& sink, const ModuleInfo& m,
                     std::u16string_view url, std::u16string_view sha256,
                     std::u16string_view prefix, const std::u16string& dest,
                     int64_t declared_size) {
  std::optional<std::u16string> archive = FetchResourceArchive(run, sink, m, url, sha256, prefix);
  if (!archive) return false;
  Kivelo7z silent;
  ExtractPackage(silent, *archive, dest, declared_size, true);
  // A failed fetch or extraction leaves its files in the temporary directory otherwise.
  if (run.mode == InstallMode::kOnline) {
    DeleteTree(*archive);
    DeleteTree(*archive + u".temp");
  }
  return true;
}

// False when the run must end (the failure has been posted).
bool PlaceOther(const RunContext& run, RunSink& sink, const ModuleInfo& m) {
  PackageClaim claim(LocalPackagePath(run, m));
  if (DownloadPackage(run, sink, m) == FetchResult::kFailed) return false;
  if (m.isArchive) StartExtract(run, sink, m, std::move(claim));
  if (!m.configUrl.empty() && FetchConfigFile(run, sink, m) == FetchResult::kFailed) return false;
  if (m.appPath == u"Main" && !m.resourceUrl.empty() && !run.has_settings_file &&
      !ExtractResource(run, sink, m, m.resourceUrl, m.resourceSha256, u"mainresource", run.data_dir,
                       0)) {
    return false;
  }
  if (m.appPath == u"WallPaper" && IsThemeLibraryEmpty(run.dirs.resource) &&
      !m.defaultPaperUrl.empty()) {
    CreateDirectoryTree(run.dirs.resource);
    if (!ExtractResource(run, sink, m, m.defaultPaperUrl, m.defaultPaperSha256, u"defaultpaper",
                         run.dirs.resource, m.defaultPaperUnzipSize)) {
      return false;
    }
  }
  if (m.appPath == u"Rainmeter" && !m.defaultSkinUrl.empty() &&
      !ExtractResource(run, sink, m, m.defaultSkinUrl, m.defaultSkinSha256, u"defaultrainmeterskin",
                       run.data_dir, m.defaultSkinUnzipSize)) {
    return false;
  }
  return true;
}

}  // namespace

void InstallRunThread(const RunContext& run, const std::shared_ptr<RunSink>& sink,
                      ModuleList list) {
  if (run.prepare_workspace) PrepareWorkspace(run);
  if (run.migrate_resources) MigrateResources(run);
  // Only an installation recorded on the machine names a service to stop: without one the path
  // would be relative and run whatever program lies at it in the current folder. A recorded
  // directory that a user could not have chosen (a quotation mark, a line break) starts nothing.
  const std::u16string& prior_dir = run.prior_install.installDir;
  if (LeadingVersionNumber(run.prior_install.productVersion) != 0) {
    if (CheckPathSyntax(prior_dir) == PathCheck::kOk && prior_dir.size() >= 3 &&
        prior_dir[2] == u'\\') {
      RunServiceCommand(AddBackslash(prior_dir) + u"Main\\kiveloservice.exe", u"uninstall");
    } else {
      std::fprintf(stderr,
                   "kivelo: the earlier installation's directory %s is not a usable "
                   "directory; its service is not stopped\n",
                   WideToUtf8(prior_dir).c_str());
    }
  }
  CreateDirectoryTree(run.dirs.install);

  // The browser first, then the Android simulator, then everything else in catalogue order.
  for (const auto& m : list.modules()) {
    if (m.appPath != u"KiveloBrowser" || !m.selected) continue;
    PackageClaim claim(LocalPackagePath(run, m));
    if (DownloadPackage(run, *sink, m) == FetchResult::kFailed) return;
    StartExtract(run, *sink, m, std::move(claim));
  }
  for (const auto& m : list.modules()) {
    if (m.appPath != u"AndroidSimulator" || !m.selected) continue;
    std::optional<platform::HeldFile> setup;
    if (SetupProgram(run, *sink, m, &setup) == FetchResult::kFailed) return;
    ModuleInfo copy = m;
    copy.installDir = run.dirs.game;
    // Shared only to pass through the copyable thread body; the thread takes the handle.
    auto held = std::make_shared<platform::HeldFile>(std::move(*setup));
    sink->StartThread(
        [window = run.service_window, held, copy] { SetupThread(window, std::move(*held), copy); });
  }
  for (const auto& m : list.modules()) {
    if (!m.selected || m.placed || m.appPath == u"KiveloBrowser" ||
        m.appPath == u"AndroidSimulator") {
      continue;
    }
    if (!PlaceOther(run, *sink, m)) return;
  }
  sink->Post(UM_DOWNLOADS_ISSUED);
  sink->Post(UM_RUN_END);
}

}  // namespace kivelo
