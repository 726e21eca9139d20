// The ordered catalogue of modules. Owned by the install service and bound to its window
// thread; an install run works on a copy. A list is bound to the thread that first uses it
// (checked); a copy or a moved-from list made for another thread starts unbound. Lookups by appPath
// and by id compare the whole text exactly and take the first match in list order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/install_mode.h"
#include "engine/module_info.h"
#include "platform/thread_checker.h"

namespace kivelo {

// a + b, stopping at the largest (smallest) value instead of wrapping: sizes come from the
// manifest and the server, which may announce anything.
int64_t SaturatingAdd(int64_t a, int64_t b);

// What the service knows when a new list arrives.
struct InitialSelectionInputs {
  int32_t generation = 0;  // leading number of the earlier installation's version, 0 for none
  std::vector<std::u16string> protected_names;  // used for generation 1
  std::vector<std::u16string> module_dirs;      // used for a later generation
  bool edition_gold = false;                    // every module selected
  bool edition_mira = false;                    // the first "Companion" removed
  std::u16string install_dir;                   // copied into every record when not empty
};

class ModuleList {
 public:
  ModuleList() = default;
  explicit ModuleList(std::vector<ModuleInfo> modules) : modules_(std::move(modules)) {}

  const std::vector<ModuleInfo>& modules() const {
    owner_.Check();
    return modules_;
  }
  std::vector<ModuleInfo>& modules() {
    owner_.Check();
    return modules_;
  }
  size_t size() const { return modules().size(); }
  bool empty() const { return modules().empty(); }
  void Append(ModuleInfo module) { modules().push_back(std::move(module)); }

  // Stable sort by the integer value of id; empty and non-numeric ids count as 0.
  void SortById();

  // A copy of the first record with that key, or a default record.
  ModuleInfo FindModule(std::u16string_view app_path) const;
  // Also follows the record's relationAssemblyId, one level.
  void SetModuleSelected(std::u16string_view app_path, bool selected);
  void SetSelectedById(std::u16string_view id, bool selected);
  bool IsWallPaperSelected() const;
  bool IsGameCenterSelected() const;
  int64_t GameCenterUnzipSize() const;
  std::u16string MainVersion() const;
  // Ids of the modules the user chose (selected, not mandatory, not a relation), in order.
  std::vector<int32_t> ReportModuleIds() const;
  // Pre-selection when a list arrives; never deselects.
  void ApplyInitialSelection(const InitialSelectionInputs& inputs);

  struct DownloadSums {
    int64_t others = 0;  // bytes received of the selected modules other than the named one
    int64_t total = 0;   // package bytes of all selected modules
  };
  DownloadSums SumDownloadBytes(std::u16string_view app_path) const;
  struct PlacedCount {
    int32_t placed = 0;
    int32_t selected = 0;
  };
  PlacedCount CountPlaced() const;
  bool AllSelectedPlaced() const;
  bool AllSelectedDownloaded(InstallMode mode) const;
  void MarkDownloaded(std::u16string_view app_path);
  void MarkPlaced(std::u16string_view app_path);
  void SetDownloadedBytes(std::u16string_view app_path, int64_t bytes);

 private:
  ModuleInfo* Find(std::u16string_view app_path);
  const ModuleInfo* Find(std::u16string_view app_path) const;

  std::vector<ModuleInfo> modules_;
  platform::ThreadChecker owner_{"ModuleList", platform::ThreadChecker::Bind::kOnFirstUse};
};

}  // namespace kivelo
