// The product's presence in the shell: the desktop shortcut, the old context-menu entry and
// the compatibility layer of the browser program. Best effort; called from the engine's
// finishing thread.
#pragma once

#include <string>
#include <string_view>

namespace kivelo {

// Deletes the desktop files whose name holds both "kivelo" and ".lnk" (case-sensitive);
// directories and every other file stay. Always true.
bool RemoveDesktopShortcuts();

// Writes "kivelo.lnk" on the desktop, replacing one that is there: a shell link to `target`
// with the target's directory as working directory, empty arguments and, unless `icon_path`
// is empty, that icon with index 0. True when the link file was saved.
bool CreateDesktopShortcut(std::u16string_view target, std::u16string_view icon_path);

// Deletes HKEY_CLASSES_ROOT\Directory\Background\shell\kivelo with everything below it; false
// when there was nothing to delete.
bool RemoveContextMenuEntry();

// Marks the program to run in the Windows 7 compatibility mode (a "WIN7RTM" value named by
// its path under the user's AppCompatFlags\Layers key). Always true.
bool SetCompatibilityLayer(std::u16string_view exe_path);

// The bytes of a shell link (.lnk) to `target`: header, link info with the local path, and the
// working directory, arguments and icon location as counted UTF-16 strings (empty arguments
// and icon left out). No item list.
std::string ShellLinkBytes(std::u16string_view target, std::u16string_view working_dir,
                           std::u16string_view arguments, std::u16string_view icon_path);

}  // namespace kivelo
