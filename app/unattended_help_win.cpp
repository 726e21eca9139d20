#include "app/unattended_help.h"

namespace kivelo {

// The program asks for administrator rights in its manifest: the system, not the program,
// answers an unelevated caller, so the help says what that caller sees.
const char kSystemHelp[] = R"(Directories are Windows paths (C:\...).

The installer runs with administrator rights. Started unelevated from a prompt or a script,
Windows asks for them first (the elevation prompt); a program that starts it with
CreateProcess without those rights gets error 740 (ERROR_ELEVATION_REQUIRED) and the installer
does not run at all: start it elevated, or through ShellExecute with the "runas" verb. When the
administrator's account is not the user on the desktop, the user's folders and registry values
are the desktop user's. Under the local system account (deployment tools) --install-dir is
required: that account's application data is no user's.
)";

}  // namespace kivelo
