// Drive letters of the emulated machine and the translation between Windows paths and host
// paths. The drive map lives in <prefix>/drives.ini; C: (fixed) and Z: (remote, bound to "/")
// are there by default. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivelo::platform {

// Numbers as the Windows drive-type query returns them.
enum class DriveType : uint32_t {
  kUnknown = 0,
  kNoRootDir = 1,
  kRemovable = 2,
  kFixed = 3,
  kRemote = 4,
  kCdRom = 5,
  kRamDisk = 6,
};

struct DriveSpace {
  int64_t free_bytes = 0;
  int64_t total_bytes = 0;
};

// Bit 0 = A: ... bit 25 = Z: for every mapped letter.
uint32_t LogicalDriveMask();
// kNoRootDir for a letter that is not mapped.
DriveType GetDriveType(char16_t letter);
// Space of the bound host directory (statvfs: blocks available to unprivileged writers),
// capped by the drive's optional "free" setting. Empty when the letter is not mapped or the
// directory cannot be examined.
std::optional<DriveSpace> GetDriveSpace(char16_t letter);

// Adds or replaces a drive in the map. `free_limit`, when given, caps the free bytes reported
// for the drive, the way a disk quota would; tests use it to fill a drive.
bool MapDrive(char16_t letter, const std::string& host_dir, DriveType type,
              std::optional<int64_t> free_limit = std::nullopt);
bool UnmapDrive(char16_t letter);

// A host path is the host's own form of a path (here a POSIX path). Only host code converts to
// and from it: the platform layer itself, the toolkit's GTK folder picker, and tests.
// "C:\Users\x" -> "<prefix>/drive_c/users/x". Slashes count as backslashes; "." and ".." are
// resolved within the path as Windows does, never above the drive's root; existing components
// are matched without regard to case. Empty for UNC paths, unmapped drives, invalid names and
// every path that does not start with a drive letter, a colon and a backslash (an empty path,
// "\x", "x", "C:x"): those would depend on the current directory. A diagnostic line tells
// about such a rootless path.
std::optional<std::string> ToHostPath(std::u16string_view windows_path);

// The inverse: the drive whose host directory holds the path (the deepest binding wins), or
// Z: for anything else. Relative host paths are taken from the current directory.
std::u16string FromHostPath(std::string_view host_path);

}  // namespace kivelo::platform
