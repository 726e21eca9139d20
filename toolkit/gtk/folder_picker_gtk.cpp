/*
 * Lets the user choose a host folder and returns it as a drive path. The dialog runs modally, and
 * its host path is then converted and checked by mapping it back. An empty result means either
 * that nothing was chosen or that the folder has no usable drive path; only the latter leaves a
 * line on stderr.
 */
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>

#include "platform/drives.h"
#include "platform/utf.h"
#include "toolkit/gtk/host_window_gtk.h"
#include "toolkit/host/folder_picker.h"

namespace kivelo::toolkit {

std::u16string DrivePathForHostFolder(std::string_view host_path) {
  if (host_path.empty()) return {};
  std::error_code ec;
  // Normalising works on the text alone and does not resolve symbolic links: "/a/b/../c/" becomes
  // "/a/c/", and the next step drops the final slash. Without one spelling the comparison below
  // could reject a good folder.
  std::string host =
      std::filesystem::absolute(std::filesystem::path(host_path), ec).lexically_normal().string();
  if (ec) return {};
  // The root "/" keeps its only character.
  if (host.size() > 1 && host.back() == '/') host.pop_back();
  std::u16string drive_path = platform::FromHostPath(host);
  // The length test comes first, so that reading the drive letter never indexes an empty string.
  if (drive_path.size() < 2 ||
      platform::GetDriveType(drive_path[0]) == platform::DriveType::kNoRootDir) {
    return {};
  }
  // The way back must reach the same folder, or the program would write somewhere else.
  std::optional<std::string> back = platform::ToHostPath(drive_path);
  if (!back || *back != host) return {};
  return drive_path;
}

std::u16string BrowseForFolder(HostWindow* owner, std::u16string_view title) {
  GtkWindow* parent = owner && !owner->destroyed() ? GTK_WINDOW(WidgetOf(*owner)) : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      platform::ToUtf8(title).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "取消",
      GTK_RESPONSE_CANCEL, "确定", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, FALSE);
  // When C: has no host path, the chooser opens wherever GTK puts it.
  if (std::optional<std::string> start = platform::ToHostPath(u"C:\\")) {
    gtk_file_chooser_set_current_folder(chooser, start->c_str());
  }

  // gtk_dialog_run keeps the default main context running, so the install service's
  // messages and the window's timers go on while the picker is open.
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  std::string host;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      // GTK hands over an allocated string, so it is copied and then freed.
      host = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  if (host.empty()) return {};

  std::u16string drive_path = DrivePathForHostFolder(host);
  if (drive_path.empty()) {
    std::fprintf(stderr, "folder picker: %s lies on no drive; not taken\n", host.c_str());
  }
  return drive_path;
}

}  // namespace kivelo::toolkit
