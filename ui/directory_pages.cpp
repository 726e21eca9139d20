#include "ui/directory_pages.h"

#include "engine/install_service.h"
#include "util/file_util.h"
#include "util/path_check.h"

namespace kivelo {
namespace {

using toolkit::Element;

// The install edit is looked up by this number, the other elements by name.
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

// A row's element names in the layout; null where the row has no such element.
struct RowNames {
  const char* edit;
  const char* title;
  const char* button;
  const char* hint;
  const char* icon;
  const char* warning;
};

// In DirectoryKind's order. The install edit is found by its id.
constexpr RowNames kRowNames[] = {
    {nullptr, nullptr, "select_dir_button", nullptr, "icon_choose_install_directory_warning",
     "text_choose_install_directory_warning"},
    {"edit_bizhidir", "title_bizhi_dir", "select_bizhidir_button", "surggest_bizhi_dir",
     "icon_choose_res_directory_warning", "text_choose_res_directory_warning"},
    {"edit_gamedir", "title_game_dir", "select_gamedir_button", "surggest_game_dir",
     "icon_choose_game_directory_warning", "text_choose_game_directory_warning"},
};

Element* Find(toolkit::UiWindow& window, const char* name) {
  return name ? window.FindByName(name) : nullptr;
}

}  // namespace

DirectoryPages::DirectoryPages(toolkit::UiWindow& window, const InstallService& service,
                               BrowseFunction browse)
    : window_(window), service_(service), browse_(std::move(browse)) {
  for (DirectoryRow kind : {DirectoryRow::kInstall, DirectoryRow::kResource, DirectoryRow::kGame}) {
    const RowNames& names = kRowNames[static_cast<size_t>(kind)];
    Row& row = RowOf(kind);
    row.edit = dynamic_cast<toolkit::Edit*>(Find(window, names.edit));
    row.title = Find(window, names.title);
    row.button = Find(window, names.button);
    row.hint = Find(window, names.hint);
    row.icon = Find(window, names.icon);
    row.warning = Find(window, names.warning);
  }
  install_.edit = window.FindById<toolkit::Edit>(kInstallEditId);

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
  // The non-const overload only picks a member, so casting const away changes nothing, and the
  // caller gets a const row again.
  return const_cast<DirectoryPages*>(this)->RowOf(row);
}

std::u16string DirectoryPages::Text(DirectoryRow row) const {
  owner_.Check();
  const Row& r = RowOf(row);
  return r.edit ? r.edit->text() : std::u16string();
}

void DirectoryPages::SetStartValues() {
  owner_.Check();
  for (DirectoryRow row : {DirectoryRow::kInstall, DirectoryRow::kResource, DirectoryRow::kGame}) {
    SetPath(RowOf(row).edit, StartDirectory(service_, row));
  }
  ValidateInstallDir();
  ValidateResourceDirs();
}

void DirectoryPages::ValidateInstallDir() {
  owner_.Check();
  const int64_t size = RequiredBytes(service_, DirectoryRow::kInstall);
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
  // The cast gives the braced list one element type; with Edit* beside Element* it could not be
  // deduced.
  for (Element* element :
       {row.title, static_cast<Element*>(row.edit), row.button, row.hint, row.icon}) {
    Show(element, false);
  }
  // Emptied rather than hidden, because CheckResourceRow sets the warning's text and never its
  // visibility: hidden here, it would stay hidden when the row comes back.
  SetText(row.warning, u"");
}

bool DirectoryPages::CheckResourceRow(Row& row, DirectoryRow kind) {
  const int64_t size = RequiredBytes(service_, kind);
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
  bool wallpaper_ok = true;
  if (IsDirectoryAsked(service_, DirectoryRow::kResource)) {
    wallpaper_ok = CheckResourceRow(resource_, DirectoryRow::kResource);
  } else {
    HideResourceRow(resource_);
  }

  bool game_ok = true;
  if (IsDirectoryAsked(service_, DirectoryRow::kGame)) {
    // Placed before the check shows the row, so it never shows in the old place.
    if (game_.title) {
      game_.title->SetAttribute(
          "pos", service_.IsWallPaperSelected() ? kGameTitleBelow : kGameTitleInPlace);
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
  // A path that the browse rule lengthened may not exist yet, so it is created before the check
  // looks at it; a path left as picked skips this.
  if (dir != picked) CreateDirectoryTree(dir);
  SetPath(RowOf(row).edit, dir);
  if (row == DirectoryRow::kInstall) {
    ValidateInstallDir();
  } else {
    ValidateResourceDirs();
  }
}

}  // namespace kivelo
