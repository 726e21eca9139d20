// Where this process loads the system's libraries from.
#pragma once

namespace kivelo::platform {

// Restricts the library search of the whole process to the system folder, so that a library
// named like a system one and put beside the executable (a download folder, where anyone may
// write) or in the current folder is never loaded. Called first in main, before anything loads
// a library by name: the delay-loaded imports, the shell's dialogs and the components they
// bring. Returns false when the system offers no such restriction (Windows 7 without update
// KB2533623); the delay-loaded imports still come from the system folder by their full path
// then, and the current folder is still left out. Nothing to do on Linux: returns true.
bool RestrictLibrarySearch();

}  // namespace kivelo::platform
