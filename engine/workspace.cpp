#include "engine/workspace.h"

#include <cstdio>

#include "engine/engine_messages.h"
#include "system/earlier_installation.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// True when `dir` is set; otherwise one diagnostic line saying what is not created.
bool PresentOrSaySo(const std::u16string& dir, const char* what, const char* items) {
  if (!dir.empty()) return true;
  std::fprintf(stderr, "kivelo workspace: %s is empty; %s not created\n", what, items);
  return false;
}

}  // namespace

void PrepareWorkspace(const RunContext& run) {
  const std::u16string& d = run.data_dir;
  const std::u16string& g = run.dirs.game;
  // These steps fail silently; but under an empty directory they would create their folders
  // relative to wherever the process stands (a drive's root), so they are skipped instead.
  if (PresentOrSaySo(d, "the data directory", "Data and widgets_config.kive")) {
    CreateDirectoryTree(d);
    CreateDirectoryTree(AddBackslash(d) + u"Data");
  }
  if (!run.dirs.resource.empty()) CreateDirectoryTree(run.dirs.resource);
  if (PresentOrSaySo(g, "the game directory", "AndroidSimulator and Download")) {
    CreateDirectoryTree(g);
    CreateDirectoryTree(g + u"\\AndroidSimulator");
    CreateDirectoryTree(g + u"\\Download");
  }
  if (!d.empty()) {
    const auto* text = reinterpret_cast<const char*>(run.manifest_copy.data());
    WriteWholeFile(AddBackslash(d) + u"widgets_config.kive",
                   std::string_view(text, run.manifest_copy.size()));
  }
}

void MigrateResources(const RunContext& run) {
  if (LeadingVersionNumber(run.prior_install.productVersion) == 0) return;
  const std::u16string& from = run.prior_install.resourceDir;
  const std::u16string& to = run.dirs.resource;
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
    run.service_window.Post(UM_MIGRATE_STEP, 0, std::move(step));
  }
}

}  // namespace kivelo
