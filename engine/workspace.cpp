#include "engine/workspace.h"

#include <atomic>
#include <cstdio>

#include "engine/engine_messages.h"
#include "system/earlier_installation.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

std::atomic<bool> workspace_prepared{false};
std::atomic<bool> resources_migrated{false};

// True when `dir` is set; otherwise one diagnostic line saying what is not created.
bool PresentOrSaySo(const std::u16string& dir, const char* what, const char* items) {
  if (!dir.empty()) return true;
  std::fprintf(stderr, "kivelo workspace: %s is empty; %s not created\n", what, items);
  return false;
}

}  // namespace

void PrepareWorkspaceOnce(const InstallService& service) {
  if (workspace_prepared.exchange(true)) return;
  const std::u16string& d = service.DataDir();
  const std::u16string& g = service.GameDir();
  // These steps fail silently; but under an empty directory they would create their folders
  // relative to wherever the process stands (a drive's root), so they are skipped instead.
  if (PresentOrSaySo(d, "the data directory", "Data and widgets_config.kive")) {
    CreateDirectoryTree(d);
    CreateDirectoryTree(AddBackslash(d) + u"Data");
  }
  if (!service.ResourceDir().empty()) CreateDirectoryTree(service.ResourceDir());
  if (PresentOrSaySo(g, "the game directory", "AndroidSimulator and Download")) {
    CreateDirectoryTree(g);
    CreateDirectoryTree(g + u"\\AndroidSimulator");
    CreateDirectoryTree(g + u"\\Download");
  }
  if (!d.empty()) WriteWholeFile(AddBackslash(d) + u"widgets_config.kive", service.ManifestCopy());
}

void MigrateResourcesOnce(const InstallService& service) {
  if (resources_migrated.exchange(true)) return;
  if (LeadingVersionNumber(service.PreviousVersion()) == 0) return;
  const std::u16string& from = service.PriorInstall().resourceDir;
  const std::u16string& to = service.ResourceDir();
  if (from == to) return;
  std::vector<std::u16string> dirs, files;
  ListDirectory(from, &dirs, &files);
  std::erase_if(dirs, [](const std::u16string& dir) {
    return !FileExists(AddBackslash(dir) + u"theme.kive");
  });
  const int32_t n = int32_t(dirs.size());
  for (int32_t i = 1; i <= n; ++i) {
    // A folder of the same name already in the new directory stays where it is (no merge).
    MoveTree(dirs[i - 1], to);
    auto step = std::make_unique<MigrationProgress>();
    step->percent = int32_t(float(i) / float(n) * 100.0f);
    step->index = i;
    step->count = n;
    step->source = dirs[i - 1];
    step->target = to;
    service.ServiceWindow().Post(UM_MIGRATE_STEP, 0, std::move(step));
  }
}

}  // namespace kivelo
