// The suite's programs that must not run while installing, the tests and kills by process
// name, the two child-program runners and the start of the product with the desktop user's
// rights. Names are compared with the processes' image names without regard to case, and only
// the machine's own processes count: programs on the prefix's drives, never on the drive bound
// to the host's root (the names come from downloaded lists; see platform/process.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivelo {
namespace platform {
class HeldFile;  // platform/held_file.h
}

// The 18 programs of the suite, in their fixed order.
std::vector<std::u16string> SuiteProcessList();
// "Starter.exe", "Updater.exe", "kiveloservice.exe", "KiveloSearch.exe", then for each element
// of the JSON array in "widgets_config.kive" of `data_dir` its "secondAppName" and then its
// "thirdAppName" split at every ",", pieces kept as they are. A missing or unparsable file
// leaves the four fixed names.
std::vector<std::u16string> WidgetProcessList(std::u16string_view data_dir);

// True at the first running process with one of the names.
bool IsAnyProcessRunning(const std::vector<std::u16string>& names);
bool IsProcessRunning(std::u16string_view name);
// Sends every process with one of the names, except this process, the signal to end; does
// not wait. A process that may not be ended stays, with a diagnostic line. False only when
// the process list cannot be read.
bool KillProcesses(const std::vector<std::u16string>& names);
bool KillProcess(std::u16string_view name);

// How long the child-program runners wait. Process-wide; thread-safe. Tests shorten them.
struct ProcessWaitSettings {
  unsigned service_wait_ms = 15000;
  unsigned setup_wait_ms = 120000;
};
ProcessWaitSettings GetProcessWaitSettings();
void SetProcessWaitSettings(const ProcessWaitSettings& settings);

// Runs `"<service_path>" <command>` and waits up to the service wait; then ends any running
// "kiveloservice.exe" and pauses 200 ms. True also when the executable does not exist (nothing
// to do); false only when it exists and cannot be started. Runs on an engine worker thread.
bool RunServiceCommand(std::u16string_view service_path, std::u16string_view command);

// Runs `"<setup path>" /S /D=<target_dir>`, the setup being a file held open since it was
// checked (platform/held_file.h), and waits up to the setup wait. False when its path no longer
// leads to the held file, when it cannot be started, and when it (or a process of its file
// name) still runs after the wait: it is then ended. Deletes nothing; the caller lets the file
// go. Runs on an engine worker thread.
bool RunSilentSetup(const platform::HeldFile& setup, std::u16string_view target_dir);

// Opens (starts) the file detached, with the desktop user's rights even when the installer
// runs elevated. True when it started. Main window thread.
bool ShellOpenUnelevated(std::u16string_view file_path);
// The fallback when that fails: starts the file detached with the installer's own rights.
bool ShellOpen(std::u16string_view file_path);

}  // namespace kivelo
