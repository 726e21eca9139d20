#include <cstdio>
#include <filesystem>

#include "engine/component_download.h"
#include "engine/engine_messages.h"
#include "engine/engine_threads.h"
#include "engine/workspace.h"
#include "extract/extract_package.h"
#include "platform/drives.h"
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

void ExtractThread(platform::WindowHandle window, std::u16string archive, ModuleInfo m) {
  ServiceWindowTarget target(window);
  Kivelo7z sink(&target, m.appPath);
  CreateDirectoryTree(m.installDir);
  bool ok = ExtractPackage(sink, archive, m.installDir, true);
  PostPlaced(window, m, ok);
}

// The Android simulator comes as a setup program: it runs into the game directory. Its
// outcome is not reported; the module counts as placed either way.
void SetupThread(platform::WindowHandle window, std::u16string package, ModuleInfo m) {
  std::u16string setup = package + u".exe";
  auto from = platform::ToHostPath(package);
  auto to = platform::ToHostPath(setup);
  std::error_code ec;
  if (from && to) std::filesystem::rename(*from, *to, ec);
  std::u16string target = AddBackslash(m.installDir) + m.appPath;
  if (RunSilentSetup(setup, target)) DeleteTree(setup);
  PostPlaced(window, m, true);
}

void StartExtract(InstallService& service, const ModuleInfo& m) {
  platform::StartWorkerThread([window = service.ServiceWindow(),
                               archive = LocalPackagePath(service, m),
                               m] { ExtractThread(window, archive, m); });
}

// Extracts a resource archive on the run thread, silently, and removes it afterwards.
void ExtractResource(InstallService& service, std::u16string_view url, std::u16string_view prefix,
                     const std::u16string& dest) {
  std::u16string archive = FetchResourceArchive(service, url, prefix);
  Kivelo7z silent;
  ExtractPackage(silent, archive, dest, true);
}

// False when the run must end (the failure has been posted).
bool PlaceOther(InstallService& service, const ModuleInfo& m) {
  if (DownloadPackage(service, m) == FetchResult::kFailed) return false;
  if (m.isArchive) StartExtract(service, m);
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
  RunServiceCommand(AddBackslash(service.PriorInstall().installDir) + u"Main\\kiveloservice.exe",
                    u"uninstall");
  CreateDirectoryTree(service.InstallDir());

  // The browser first, then the Android simulator, then everything else in catalogue order.
  for (const auto& m : list.modules()) {
    if (m.appPath != u"KiveloBrowser" || !m.selected) continue;
    if (DownloadPackage(service, m) == FetchResult::kFailed) return;
    StartExtract(service, m);
  }
  for (const auto& m : list.modules()) {
    if (m.appPath != u"AndroidSimulator" || !m.selected) continue;
    if (DownloadPackage(service, m) == FetchResult::kFailed) return;
    ModuleInfo copy = m;
    copy.installDir = service.GameDir();
    platform::StartWorkerThread([window = service.ServiceWindow(),
                                 package = LocalPackagePath(service, m),
                                 copy] { SetupThread(window, package, copy); });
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
