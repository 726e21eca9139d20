// The process's own folder in the temporary directory. Everything the installer puts there
// (package files, partial downloads, setup programs, the embedded package's unpack folder,
// extraction's temporary archives) goes into "kivelo-<process id>-<start time>", so that what
// a killed run left is told apart from what a living one uses: a later run removes the folders
// whose owner has ended. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace kivelo {

// Who made a run folder: a process id and its start time (together they name one process; an
// id alone may since have been taken by another).
struct RunFolderOwner {
  platform::ProcessId id;
  uint64_t start_time = 0;
  friend bool operator==(const RunFolderOwner&, const RunFolderOwner&) = default;
};

// "kivelo-<id>-<start time>", both in decimal.
std::u16string RunFolderName(const RunFolderOwner& owner);
// The owner a folder name gives, only for a name RunFolderName makes exactly (no leading
// zeros, no other case, nothing after); nullopt for any other name.
std::optional<RunFolderOwner> ParseRunFolderName(std::u16string_view name);

// This process's run folder, with a trailing backslash, made when missing as a private
// directory (platform::MakePrivateDirectory: administrators and the system only, for the setup
// programs started elevated from it; POSIX: 0700, this user's) (the first call of
// the process removes whatever stands at its name first: nothing of this process can be
// there, and a link is never followed). Empty when the process's start time cannot be read or
// the folder cannot be made.
std::u16string RunTempDirectory();

// Removes this process's run folder and everything in it: the end of its runs. A later
// RunTempDirectory makes it again. True when it is gone (or was never made).
bool RemoveRunTempDirectory();

// Removes the run folders in the temporary directory whose owner has ended or whose id another
// process has taken since (another start time). Never a folder of a living process, never a
// name that is not a run folder's, and never what a link planted at such a name leads to (the
// link itself goes). Called at start-up. Returns how many were removed.
int RemoveTempFoldersOfEndedRuns();

}  // namespace kivelo
