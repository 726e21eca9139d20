// The command line of the unattended mode. With no arguments the installer shows its window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kivelo {

// Exit codes of the installer. Stable numbers: scripts test them.
enum class ExitCode : int {
  kInstalled = 0,        // the product is installed (or --list / --help printed)
  kInternal = 1,         // something the installer did not expect
  kUsage = 2,            // unknown option, bad value, unknown component
  kDirectory = 3,        // a chosen directory failed its check
  kProgramsRunning = 4,  // suite programs run and --force-close was not given (or would not die)
  kManifest = 5,         // the module list could not be fetched
  kDownload = 6,         // a download failed on the last try
  kExtract = 7,          // an extraction failed on the last try
  kAlreadyRunning = 8,   // another installer is running
  kNoWindow = 9,         // the window was asked for but cannot be shown here
  kNothingToDo = 10,     // the module list leaves nothing to install
  kNotRegistered = 11,   // the files are in place, but the product could not be registered
  kInterrupted = 12,     // asked to end before it was done (a signal, the console, the session)
  kUntrusted = 13,       // the module list failed its signature, signing-time or digest check
  kSystemAccount = 14,   // runs as the local system account without --install-dir
  kOtherUser = 15,       // runs as another account than the desktop user, whose profile it
                         // cannot reach
};

struct UnattendedOptions {
  bool help = false;
  bool silent = false;
  bool list = false;
  bool json = false;
  bool launch = false;
  bool force_close = false;
  bool start_on_boot = true;
  std::optional<std::vector<std::u16string>> components;  // the optional modules to install
  std::optional<std::u16string> install_dir;
  std::optional<std::u16string> resource_dir;
  std::optional<std::u16string> game_dir;
  int retries = 0;
  std::string log_file;
};

// False with `error` set for an unknown option or a bad value.
bool ParseUnattendedOptions(const std::vector<std::string>& args, UnattendedOptions* options,
                            std::string* error);

// The --help text: the options, this system's notes (how directories are named, how the
// program is started), the exit status.
std::string UnattendedHelp();

// Under the local system account the user's folders are the system profile's, which no user
// sees: an installation there needs its directory given. The refusal's text, or none; a
// listing installs nothing and may go on.
std::optional<std::u16string> SystemAccountRefusal(bool runs_as_local_system,
                                                   const UnattendedOptions& options);

}  // namespace kivelo
