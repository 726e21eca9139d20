#include "ui/directory_pages.h"

#include "engine/install_service.h"
#include "util/file_util.h"
#include "util/path_check.h"

namespace kivelo {
namespace {

using toolkit::Element;

constexpr int kInstallEditId = 1000;
constexpr char16_t kBrowseTitle[] = u"浏览文件夹";
// The game title's place: below the wallpaper row, or up into it when that row is hidden.
constexpr char kGameTitleBelow[] = "44,[20";
constexpr char kGameTitleInPlace[] = "44,[-91";

void Show(Element* element, bool shown) {
  if (element) element->SetVisible(shown);
}

void SetText(Element* element, std::u16string text) {
  if (element) element->SetText(std::move(text));
}

// A path field shows the whole path as its tooltip: the field cuts long ones in the middle.
void SetPath(Element* edit, const std::u16string& path) {
  if (!edit) return;
  edit->SetText(path);
  edit->SetTooltip(path);
}

void Enable(Element* element, bool enabled) {
  if (element) element->SetEnabled(enabled);
}

}  // namespace

DirectoryPages::DirectoryPages(toolkit::UiWindow& window, BrowseFunction browse)
    : window_(window), browse_(std::move(browse)) {
  install_.edit = window.FindById<toolkit::Edit>(kInstallEditId);
  install_.button = window.FindByName("select_dir_button");
  install_.icon = window.FindByName("icon_choose_install_directory_warning");
  install_.warning = window.FindByName("text_choose_install_directory_warning");

  resource_.edit = window.FindByName<toolkit::Edit>("edit_bizhidir");
  resource_.title = window.FindByName("title_bizhi_dir");
  resource_.button = window.FindByName("select_bizhidir_button");
  resource_.hint = window.FindByName("surggest_bizhi_dir");
  resource_.icon = window.FindByName("icon_choose_res_directory_warning");
  resource_.warning = window.FindByName("text_choose_res_directory_warning");

  game_.edit = window.FindByName<toolkit::Edit>("edit_gamedir");
  game_.title = window.FindByName("title_game_dir");
  game_.button = window.FindByName("select_gamedir_button");
  game_.hint = window.FindByName("surggest_game_dir");
  game_.icon = window.FindByName("icon_choose_game_directory_warning");
  game_.warning = window.FindByName("text_choose_game_directory_warning");

  tab_config_ = window.FindByName<toolkit::TabCtrl>("tab_config");
  install_button_ = window.FindByName("btn_next_to_choose_res_directory");
  next_button_ = window.FindByName("next1");
}

DirectoryPages::Row& DirectoryPages::RowOf(DirectoryRow row) {
  // In DirectoryKind's order.
  static constexpr Row DirectoryPages::*kRows[] = {
      &DirectoryPages::install_, &DirectoryPages::resource_, &DirectoryPages::game_};
  return this->*kRows[static_cast<size_t>(row)];
}

const DirectoryPages::Row& DirectoryPages::RowOf(DirectoryRow row) const {
  return const_cast<DirectoryPages*>(this)->RowOf(row);
}

std::u16string DirectoryPages::Text(DirectoryRow row) const {
  owner_.Check();
  const Row& r = RowOf(row);
  return r.edit ? r.edit->text() : std::u16string();
}

void DirectoryPages::SetStartValues() {
  owner_.Check();
  const InstallService& service = InstallService::Instance();
  for (DirectoryRow row : {DirectoryRow::kInstall, DirectoryRow::kResource, DirectoryRow::kGame}) {
    SetPath(RowOf(row).edit, StartDirectory(service, row));
  }
  ValidateInstallDir();
  ValidateResourceDirs();
}

void DirectoryPages::ValidateInstallDir() {
  owner_.Check();
  const int64_t size = RequiredBytes(InstallService::Instance(), DirectoryRow::kInstall);
  const std::u16string message = CheckDirectory(Text(DirectoryRow::kInstall), size);
  if (!message.empty()) {
    Show(install_.icon, true);
    Show(install_.warning, true);
    SetText(install_.warning, message);
    // The fault is on the folding panel: open it so that it is seen.
    if (tab_config_) tab_config_->SetCurSel(1);
    Enable(install_button_, false);
  } else {
    Show(install_.icon, false);
    Show(install_.warning, false);
    SetText(install_.warning, u"");
    Enable(install_button_, true);
  }
}

void DirectoryPages::HideResourceRow(Row& row) {
  for (Element* element :
       {row.title, static_cast<Element*>(row.edit), row.button, row.hint, row.icon}) {
    Show(element, false);
  }
  SetText(row.warning, u"");
}

bool DirectoryPages::CheckResourceRow(Row& row, DirectoryRow kind) {
  const int64_t size = RequiredBytes(InstallService::Instance(), kind);
  const std::u16string message = CheckDirectory(Text(kind), size);
  for (Element* element : {row.title, static_cast<Element*>(row.edit), row.button, row.hint}) {
    Show(element, true);
  }
  Show(row.icon, !message.empty());
  SetText(row.warning, message);
  return message.empty();
}

void DirectoryPages::ValidateResourceDirs() {
  owner_.Check();
  const InstallService& service = InstallService::Instance();
  bool wallpaper_ok = true;
  if (IsDirectoryAsked(service, DirectoryRow::kResource)) {
    wallpaper_ok = CheckResourceRow(resource_, DirectoryRow::kResource);
  } else {
    HideResourceRow(resource_);
  }

  bool game_ok = true;
  if (IsDirectoryAsked(service, DirectoryRow::kGame)) {
    // Placed before the check shows the row, so it never shows in the old place.
    if (game_.title) {
      game_.title->SetAttribute(
          "pos", service.IsWallPaperSelected() ? kGameTitleBelow : kGameTitleInPlace);
    }
    game_ok = CheckResourceRow(game_, DirectoryRow::kGame);
  } else {
    // Also when the earlier installation recorded a game directory: that one is kept as the
    // edit holds it, neither changed nor checked.
    HideResourceRow(game_);
  }
  Enable(next_button_, wallpaper_ok && game_ok);
}

void DirectoryPages::Browse(DirectoryRow row) {
  owner_.Check();
  if (!browse_) return;
  const std::u16string picked = browse_(kBrowseTitle);
  if (picked.empty()) return;
  const std::u16string dir = ApplyBrowseRule(row, picked);
  if (dir != picked) CreateDirectoryTree(dir);
  SetPath(RowOf(row).edit, dir);
  if (row == DirectoryRow::kInstall) {
    ValidateInstallDir();
  } else {
    ValidateResourceDirs();
  }
}

}  // namespace kivelo
