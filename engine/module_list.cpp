/*
 * Looks up, selects and tallies module records held in one ordered vector. Each public method here
 * first checks the calling thread and then walks the list from the front; the ones given an
 * appPath go through Find and quietly do nothing, or return an empty result, when no record
 * matches. The selected flag, set at the start by ApplyInitialSelection and later by the setters,
 * decides which records the sums, counts and completion tests look at. The Mark methods and
 * SetDownloadedBytes feed those tests as the work proceeds.
 */
#include "engine/module_list.h"

#include <algorithm>
#include <limits>

#include "util/text_util.h"

namespace kivelo {
namespace {

bool Contains(const std::vector<std::u16string>& names, std::u16string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The pointer leads into modules_, so it holds only until the vector is appended to, erased from
// or sorted. There is no thread check here; the callers have done it.
ModuleInfo* ModuleList::Find(std::u16string_view app_path) {
  for (auto& m : modules_) {
    if (m.appPath == app_path) return &m;
  }
  return nullptr;
}

const ModuleInfo* ModuleList::Find(std::u16string_view app_path) const {
  return const_cast<ModuleList*>(this)->Find(app_path);
}

void ModuleList::SortById() {
  owner_.Check();
  // Stability matters for records with equal numbers, which keep their order: ids "10", "2", ""
  // become "", "2", "10".
  std::stable_sort(modules_.begin(), modules_.end(), [](const ModuleInfo& a, const ModuleInfo& b) {
    return LeadingInt32(a.id) < LeadingInt32(b.id);
  });
}

ModuleInfo ModuleList::FindModule(std::u16string_view app_path) const {
  owner_.Check();
  const ModuleInfo* m = Find(app_path);
  return m ? *m : ModuleInfo();
}

void ModuleList::SetModuleSelected(std::u16string_view app_path, bool selected) {
  owner_.Check();
  ModuleInfo* m = Find(app_path);
  if (m == nullptr) return;
  m->selected = selected;
  // Copied first: the related record may be this very one.
  std::u16string related = m->relationAssemblyId;
  // SetSelectedById follows no relation itself, so two records that name each other cannot recurse
  // without end.
  if (!related.empty()) SetSelectedById(related, selected);
}

void ModuleList::SetSelectedById(std::u16string_view id, bool selected) {
  owner_.Check();
  for (auto& m : modules_) {
    if (m.id == id) {
      m.selected = selected;
      // Only the first record with this id changes; later duplicates keep their flag.
      return;
    }
  }
}

bool ModuleList::IsWallPaperSelected() const {
  owner_.Check();
  return std::any_of(modules_.begin(), modules_.end(),
                     [](const ModuleInfo& m) { return m.appPath == u"WallPaper" && m.selected; });
}

bool ModuleList::IsGameCenterSelected() const {
  owner_.Check();
  return std::any_of(modules_.begin(), modules_.end(),
                     [](const ModuleInfo& m) { return m.appPath == u"GameCenter" && m.selected; });
}

int64_t ModuleList::GameCenterUnzipSize() const {
  owner_.Check();
  const ModuleInfo* m = Find(u"GameCenter");
  return m ? m->unzipSize : 0;
}

std::u16string ModuleList::MainVersion() const {
  owner_.Check();
  const ModuleInfo* m = Find(u"Main");
  return m ? m->widgetver : std::u16string();
}

std::vector<int32_t> ModuleList::ReportModuleIds() const {
  owner_.Check();
  std::vector<int32_t> ids;
  for (const auto& m : modules_) {
    if (m.selected && !m.mandatory && !m.isRelation) ids.push_back(LeadingInt32(m.id));
  }
  return ids;
}

void ModuleList::ApplyInitialSelection(const InitialSelectionInputs& in) {
  owner_.Check();
  if (in.edition_mira) {
    // Erased before the loop below, so a known name or the gold edition cannot select the record
    // again.
    auto it = std::find_if(modules_.begin(), modules_.end(),
                           [](const ModuleInfo& m) { return m.appPath == u"Companion"; });
    if (it != modules_.end()) modules_.erase(it);
  }
  if (!in.install_dir.empty()) {
    for (auto& m : modules_) m.installDir = in.install_dir;
  }
  for (size_t i = 0; i < modules_.size(); ++i) {
    ModuleInfo& m = modules_[i];
    // Generation 0, no earlier installation, matches neither branch, so nothing counts as known
    // then.
    bool known = (in.generation == 1 && Contains(in.protected_names, m.appPath)) ||
                 (in.generation > 1 && Contains(in.module_dirs, m.appPath));
    if (known) {
      m.selected = true;
      m.wasInstalled = true;
      // The companion is selected wherever it stands in the list, but it gets wasInstalled only if
      // its own name is known. The call changes flags and never resizes the vector, so m stays
      // valid.
      if (!m.relationAssemblyId.empty())
        SetSelectedById(std::u16string(m.relationAssemblyId), true);
    }
    if (modules_[i].appPath == u"WallPaper") modules_[i].selected = true;
    if (in.edition_gold) modules_[i].selected = true;
  }
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) {
    // Overflow needs both operands of the same sign, so the sign of b alone tells which end was
    // passed: the maximum plus 1 stays the maximum.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

ModuleList::DownloadSums ModuleList::SumDownloadBytes(std::u16string_view app_path) const {
  owner_.Check();
  DownloadSums sums;
  for (const auto& m : modules_) {
    if (!m.selected) continue;
    sums.total = SaturatingAdd(sums.total, m.packageSize);
    // With A (40 of 100 bytes) and B (50 of 50) selected, asking for A gives others 50 and total
    // 150; the caller can add A's current count itself.
    if (m.appPath != app_path) sums.others = SaturatingAdd(sums.others, m.downloadedBytes);
  }
  return sums;
}

ModuleList::PlacedCount ModuleList::CountPlaced() const {
  owner_.Check();
  PlacedCount count;
  for (const auto& m : modules_) {
    if (!m.selected) continue;
    ++count.selected;
    if (m.placed) ++count.placed;
  }
  return count;
}

bool ModuleList::AllSelectedPlaced() const {
  owner_.Check();
  // Also true when nothing is selected.
  return std::none_of(modules_.begin(), modules_.end(),
                      [](const ModuleInfo& m) { return m.selected && !m.placed; });
}

bool ModuleList::AllSelectedDownloaded(InstallMode mode) const {
  owner_.Check();
  if (mode == InstallMode::kEmbedded) return true;
  return std::none_of(modules_.begin(), modules_.end(),
                      [](const ModuleInfo& m) { return m.selected && !m.downloaded; });
}

void ModuleList::MarkDownloaded(std::u16string_view app_path) {
  owner_.Check();
  if (ModuleInfo* m = Find(app_path)) m->downloaded = true;
}

void ModuleList::MarkPlaced(std::u16string_view app_path) {
  owner_.Check();
  if (ModuleInfo* m = Find(app_path)) m->placed = true;
}

void ModuleList::SetDownloadedBytes(std::u16string_view app_path, int64_t bytes) {
  owner_.Check();
  // Replaces the earlier value, so callers pass the running total and not an increment.
  if (ModuleInfo* m = Find(app_path)) m->downloadedBytes = bytes;
}

}  // namespace kivelo
