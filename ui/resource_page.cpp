#include "ui/resource_page.h"

#include "ui/directory_pages.h"
#include "ui/main_dlg.h"

namespace kivelo {

void ResourcePage::Attach(toolkit::UiWindow& w) {
  OnCommand(w, "btn_back", [this] {
    dlg_.ShowPage(PageId::kModules);
    dlg_.messages().Post(UM_REFRESH_LIST);
  });
  OnCommand(w, "select_bizhidir_button",
            [this] { dlg_.directories().Browse(DirectoryRow::kResource); });
  OnCommand(w, "select_gamedir_button", [this] { dlg_.directories().Browse(DirectoryRow::kGame); });
  OnCommand(w, "next1", [this] { dlg_.Enter(PageId::kProgress); });
}

void ResourcePage::Enter() {
  dlg_.directories().ValidateResourceDirs();
  dlg_.ShowPage(*this);
}

}  // namespace kivelo
