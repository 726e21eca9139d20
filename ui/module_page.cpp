#include "ui/module_page.h"

#include "engine/install_service.h"
#include "system/earlier_installation.h"
#include "toolkit/list_view.h"
#include "toolkit/tab_ctrl.h"
#include "ui/directory_pages.h"
#include "ui/main_dlg.h"
#include "ui/test_adapter_flex.h"

namespace kivelo {

void ModulePage::Attach(toolkit::UiWindow& w) {
  window_ = &w;
  install_button_ = w.FindByName("btn_next_to_choose_res_directory");
  read_info_ = w.FindByName("check_read_info");
  tab_config_ = w.FindByName<toolkit::TabCtrl>("tab_config");

  // The list draws itself again when it has just been made visible.
  if (auto* list = w.FindByName<toolkit::ListView>("download_listview")) {
    list->Subscribe(toolkit::EventKind::kStateChanged, this, [this](toolkit::Event& e) {
      if (e.old_state & toolkit::kStateInvisible) OnRefreshList();
    });
  }
  OnCommand(w, "select_dir_button", [this] { dlg_.directories().Browse(DirectoryRow::kInstall); });
  OnCommand(w, "btn_next_to_choose_res_directory", [this] { OnInstallNow(); });
  OnCommand(w, "check_read_info", [this] {
    if (install_button_ && read_info_) install_button_->SetEnabled(read_info_->checked());
  });
  OnCommand(w, "customize", [this] {
    if (tab_config_) tab_config_->SetCurSel(1);
  });
  OnCommand(w, "reback_tab11", [this] {
    if (tab_config_) tab_config_->SetCurSel(0);
  });
}

void ModulePage::OnServiceReady() {
  if (LeadingVersionNumber(dlg_.service().PreviousVersion()) != 0 && install_button_) {
    install_button_->SetText(u"立即升级");
  }
}

void ModulePage::Enter() {
  if (FillComponentList(*window_, dlg_.service())) dlg_.messages().Post(UM_REFRESH_LIST);
  dlg_.ShowPage(*this);
  dlg_.directories().SetStartValues();
  if (toolkit::Element* version = window_->FindByName("text_main_version")) {
    version->SetText(u"v" + dlg_.service().MainVersion());
  }
}

// Binds the rows in view again before drawing: rows bound while the page was hidden still
// carry its hidden state, and a redraw alone would not reach them.
void ModulePage::OnRefreshList() {
  auto* list = window_->FindByName<toolkit::ListView>("download_listview");
  if (!list || !list->IsVisibleInTree() || !list->enabled()) return;
  list->UpdateVisibleItems();
  list->Invalidate();
}

void ModulePage::OnInstallNow() {
  const InstallService& service = dlg_.service();
  const bool resources_asked = service.IsWallPaperSelected() || service.IsGameCenterSelected();
  dlg_.Enter(resources_asked ? PageId::kResources : PageId::kProgress);
}

}  // namespace kivelo
