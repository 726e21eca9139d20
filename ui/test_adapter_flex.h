// CTestAdapterFlex: the component list's adapter. One row per offered module (neither
// mandatory nor a relation), in catalogue order; a row shows the module's tick, icon, name and
// description, and a click anywhere on the row ticks or unticks the module in the install
// service's catalogue. The adapter keeps only the modules' keys and their decoded icons: every
// binding reads the service's current record, so the rows always show the service's selection.
//
// Bound to the UI thread (the install service's thread). Create it with std::make_shared: the
// row handlers hold it weakly, so a panel left over from an earlier adapter does nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/thread_checker.h"
#include "toolkit/image.h"
#include "toolkit/list_view.h"
#include "toolkit/ui_window.h"

namespace kivelo {

class InstallService;

class CTestAdapterFlex : public toolkit::ListAdapter,
                         public std::enable_shared_from_this<CTestAdapterFlex> {
 public:
  // Decodes every module's icon once; a module without icon bytes, or with bytes that are
  // not an image, gets a null entry (its row shows no icon).
  // `service` outlives the adapter.
  CTestAdapterFlex(InstallService& service, std::vector<std::u16string> module_keys);

  int GetCount() override;
  int GetViewTypeCount() override { return 3; }
  // 2 for a row under the mouse, else 2 x (position mod 2): only decides which panels the
  // list recycles for which rows.
  int GetItemViewType(int position, uint32_t state) override;
  // "evenSelHeight" of the template for every row.
  int GetRowHeight(int position, const toolkit::ListTemplate& list_template) override;
  // Reads "oddHeight", "evenHeight" and "evenSelHeight" (40 when absent).
  void InitByTemplate(const toolkit::ListTemplate& list_template) override;
  void GetView(int position, toolkit::ItemPanel& panel,
               const toolkit::ListTemplate& list_template) override;

  const std::vector<std::u16string>& ModuleKeys() const { return module_keys_; }
  const std::vector<std::shared_ptr<toolkit::Image>>& ModuleIcons() const { return module_icons_; }

 private:
  void OnRowClick(toolkit::ItemPanel& panel, toolkit::Event& event);
  void OnCheckStateChanged(toolkit::Event& event);
  void OnRowStateChanged(toolkit::Event& event);

  InstallService& service_;
  std::vector<std::u16string> module_keys_;
  std::vector<std::shared_ptr<toolkit::Image>> module_icons_;
  int odd_height_ = 40;
  int even_height_ = 40;
  int even_sel_height_ = 40;
  platform::ThreadChecker owner_{"CTestAdapterFlex"};
};

// Builds the component list from a copy of the install service's catalogue and hands a new
// adapter to the window's "download_listview". False, with nothing changed, when the window
// has no such list. The caller redraws the list (the main window posts UM_REFRESH_LIST).
bool FillComponentList(toolkit::UiWindow& window, InstallService& service);

}  // namespace kivelo
