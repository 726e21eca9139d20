// DirectoryPages: the three directory rows of the main window ("LAYOUT:xml_mainwnd"): the
// install directory on the folding panel of the component page, the wallpaper and game
// directories on the resource page. It fills their read-only edits with the start values,
// changes them through the folder picker, checks each against the space the selection needs,
// shows the faults in place and enables the button each row gates ("btn_next_to_choose_res_
// directory" for the install directory, "next1" for the other two). The texts stay in the
// edits until the progress page puts them into the run's request.
//
// Bound to the UI thread (checked). The window must outlive the object; elements missing from the
// window are skipped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/directory_rules.h"
#include "platform/thread_checker.h"
#include "toolkit/controls.h"
#include "toolkit/tab_ctrl.h"
#include "toolkit/ui_window.h"

namespace kivelo {

using DirectoryRow = DirectoryKind;

class DirectoryPages {
 public:
  // Shows a folder picker titled `title`; returns the chosen folder as a drive path, empty
  // when the user cancelled.
  using BrowseFunction = std::function<std::u16string(std::u16string_view title)>;

  // `service` (whose catalogue and earlier installation the rules read) outlives the object.
  DirectoryPages(toolkit::UiWindow& window, const InstallService& service, BrowseFunction browse);

  // The start values into the three edits (created when they are suggestions), then both
  // checks.
  void SetStartValues();
  // Checks the install edit's text against the selected modules' size. A fault shows its
  // message, opens the folding panel "tab_config" on the directory and disables the install
  // button; otherwise the warning goes and the button is enabled.
  void ValidateInstallDir();
  // Shows the wallpaper and game rows that are asked for (the game row in the wallpaper
  // row's place when that one is hidden), checks them, and enables "next1" when both pass.
  void ValidateResourceDirs();
  // The folder picker for the row; a cancelled picker changes nothing. Otherwise the row's
  // folder name is appended as the browse rule says (and that directory created), the edit
  // takes the result and the row is checked again.
  void Browse(DirectoryRow row);
  // The edit's current text (empty when the window lacks the edit).
  std::u16string Text(DirectoryRow row) const;

 private:
  struct Row {
    toolkit::Edit* edit = nullptr;
    toolkit::Element* title = nullptr;
    toolkit::Element* button = nullptr;
    toolkit::Element* hint = nullptr;
    toolkit::Element* icon = nullptr;
    toolkit::Element* warning = nullptr;
  };
  Row& RowOf(DirectoryRow row);
  const Row& RowOf(DirectoryRow row) const;
  // Checks a shown resource row; true when it passes. Shows the message, if any, in place.
  bool CheckResourceRow(Row& row, DirectoryRow kind);
  // Hides everything of a resource row but its (emptied) warning text.
  static void HideResourceRow(Row& row);

  platform::ThreadChecker owner_{"DirectoryPages"};
  toolkit::UiWindow& window_;
  const InstallService& service_;
  BrowseFunction browse_;
  Row install_;
  Row resource_;
  Row game_;
  toolkit::TabCtrl* tab_config_ = nullptr;
  toolkit::Element* install_button_ = nullptr;
  toolkit::Element* next_button_ = nullptr;
};

}  // namespace kivelo
