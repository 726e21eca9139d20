#include "engine/workspace.h"

#include <atomic>

#include "engine/engine_messages.h"
#include "system/earlier_installation.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

std::atomic<bool> workspace_prepared{false};
std::atomic<bool> resources_migrated{false};

}  // namespace

void PrepareWorkspaceOnce(const InstallService& service) {
  if (workspace_prepared.exchange(true)) return;
  const std::u16string& d = service.DataDir();
  const std::u16string& g = service.GameDir();
  CreateDirectoryTree(d);
  CreateDirectoryTree(AddBackslash(d) + u"Data");
  CreateDirectoryTree(service.ResourceDir());
  CreateDirectoryTree(g);
  CreateDirectoryTree(g + u"\\AndroidSimulator");
  CreateDirectoryTree(g + u"\\Download");
  WriteWholeFile(AddBackslash(d) + u"widgets_config.kive", service.ManifestCopy());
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
