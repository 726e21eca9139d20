#include "ui/main_page.h"

#include "ui/done_page.h"
#include "ui/main_dlg.h"
#include "ui/module_page.h"
#include "ui/progress_page.h"
#include "ui/resource_page.h"
#include "ui/waiting_page.h"

namespace kivelo {
namespace {

template <typename P>
std::unique_ptr<MainPage> Make(CMainDlg& dlg) {
  return std::make_unique<P>(dlg);
}

// In the order of "tab_main"'s pages (checked against the layout by the window's tests).
constexpr PageRow kPages[] = {
    {PageId::kWaiting, "text_welcome", &Make<WaitingPage>},
    {PageId::kModules, "download_listview", &Make<ModulePage>},
    {PageId::kResources, "edit_bizhidir", &Make<ResourcePage>},
    {PageId::kProgress, "progress", &Make<ProgressPage>},
    {PageId::kDone, "btn_finished", &Make<DonePage>},
};

constexpr bool EveryPageOnce() {
  for (int id = 0; id <= static_cast<int>(PageId::kDone); ++id) {
    int rows = 0;
    for (const PageRow& row : kPages) rows += static_cast<int>(row.id) == id ? 1 : 0;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(EveryPageOnce(), "one row per PageId: the dialog finds a page by it");

}  // namespace

std::span<const PageRow> MainPageTable() { return kPages; }

void MainPage::Enter() { dlg_.ShowPage(*this); }

void MainPage::OnCommand(toolkit::UiWindow& window, const char* name,
                         std::function<void()> action) {
  window.SubscribeCommand(name, [action = std::move(action)](toolkit::Element&) { action(); });
}

}  // namespace kivelo
