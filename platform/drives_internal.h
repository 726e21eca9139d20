// The part of the drive functions that both backends share. Internal to the platform layer;
// callers use platform/drives.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"

namespace kivelo::platform {

// 0 for A: (either case) to 25 for Z:; -1 for anything else.
int DriveLetterIndex(char16_t letter);

// An absolute Windows path taken apart: "X:\a\b" is 'X' and {"a", "b"}, with "." and ".."
// resolved below the root as Windows does (never above it) and empty components dropped.
struct DrivePath {
  char16_t letter = 0;
  std::vector<std::u16string> parts;
};
// Slashes count as backslashes and a "\\?\" in front is dropped. Nullopt for a name with a NUL,
// a UNC path and everything that does not start with a drive letter, a colon and a backslash
// (these last with a diagnostic line: they would depend on the current directory).
std::optional<DrivePath> SplitDrivePath(std::u16string_view windows_path);

// `space` with its free bytes capped by a drive's quota, when it has one.
DriveSpace CapFreeBytes(DriveSpace space, std::optional<int64_t> free_limit);

// True when the host path lies on one of the machine's own drives, so that a process started
// from elsewhere (a network share, the host's root) is not taken for one of the machine's.
// POSIX: the deepest drive whose host directory holds the absolute, link-free path is one of
// the prefix's own, not one bound to "/" (the default Z:). Windows: a fixed, removable, RAM or
// optical drive.
bool IsOnOwnDrive(std::string_view host_path);

}  // namespace kivelo::platform
