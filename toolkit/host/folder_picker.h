// The folder picker of the directory pages: the desktop backend's own folder chooser, modal over
// its owner, whose answer is handed back as a drive path of the emulated machine.
//
// Bound to the UI thread (the display must be open, see InitDisplay).
#pragma once

#include <string>
#include <string_view>

namespace kivelo::toolkit {

class HostWindow;

// Shows the picker titled `title`, starting in the root of drive C:, and waits for the user
// while the loop keeps dispatching everything else. Returns the chosen folder as a drive path
// ("D:\Games"), or empty when the user cancelled or chose a folder that no drive path can
// name (a diagnostic line on stderr says which). `owner` may be null.
std::u16string BrowseForFolder(HostWindow* owner, std::u16string_view title);

// The drive path that names the host folder `host_path`, or empty when none does: the
// folder lies outside every mapped drive, or its name does not survive the way back (a
// backslash or bytes that are not UTF-8 in a path part), so the program would write
// elsewhere than the user chose.
std::u16string DrivePathForHostFolder(std::string_view host_path);

}  // namespace kivelo::toolkit
