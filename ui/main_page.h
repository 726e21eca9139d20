// The pages of the main window's "tab_main", one object each, held by CMainDlg in the page table
// (MainPageTable) in tab order: waiting for the manifest, the components (with the folding
// install-directory panel), the resource directories, the progress, the completion. Each page
// looks up its own elements, binds its own commands and shows the install presenter's updates
// it cares about; it reaches another page only through the dialog, by its PageId. A new page is
// a class in a file of its own, a PageId and a row in the table.
//
// Bound to the UI thread, like the window that owns them. Elements missing from the layout are
// skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "engine/install_presenter.h"
#include "toolkit/ui_window.h"

namespace kivelo {

class CMainDlg;

// The pages, as the others name them.
enum class PageId { kWaiting, kModules, kResources, kProgress, kDone };

class MainPage {
 public:
  explicit MainPage(CMainDlg& dlg) : dlg_(dlg) {}
  virtual ~MainPage() = default;
  MainPage(const MainPage&) = delete;
  MainPage& operator=(const MainPage&) = delete;

  // Elements and commands; once, before the install service starts.
  virtual void Attach(toolkit::UiWindow& window) = 0;
  // Once, after the install service has been initialised.
  virtual void OnServiceReady() {}
  // Every update of the install presenter, whichever page shows, in table order.
  virtual void OnUpdate(const InstallUpdate&) {}
  // A window timer went off (its id).
  virtual void OnTimer(uint32_t) {}
  // UM_REFRESH_LIST arrived: the component list is to be bound again and redrawn.
  virtual void OnRefreshList() {}
  // Another page moves on to this one (CMainDlg::Enter): by default it is shown.
  virtual void Enter();

 protected:
  // Binds the command of the element called `name` to `action`.
  static void OnCommand(toolkit::UiWindow& window, const char* name, std::function<void()> action);

  CMainDlg& dlg_;
};

// One page of "tab_main": the table holds them in the layout's tab order.
struct PageRow {
  PageId id;
  // An element that only the layout's page at this row's position holds: the layout and the
  // table are checked against each other by it.
  const char* marker;
  std::unique_ptr<MainPage> (*make)(CMainDlg& dlg);
};

std::span<const PageRow> MainPageTable();

}  // namespace kivelo
