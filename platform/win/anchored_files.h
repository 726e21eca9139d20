// The Windows side of the file functions: host paths split at a trusted directory. Shared
// between the sources of platform/win; not part of the platform interface (callers use
// platform/files.h).
//
// A file is written to a new file of an unpredictable name in the same folder (CREATE_NEW:
// never an existing file or link) and moved over the target, which replaces a link standing
// there instead of writing through it; a reparse point (symbolic link, junction) or a file
// where a directory should be is a failure. Failures come with a diagnostic line on stderr.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivelo::platform {

// A host path split at the point up to which it is trusted: `root` (a drive's root or bound
// folder) and `below` ('/'-separated components without "." or "..", empty for the root).
struct AnchoredPath {
  std::string root;
  std::string below;

  std::string Full() const;
  // The parent inside the same root; the root's own parent is not inside it (nullopt).
  std::optional<AnchoredPath> Parent() const;
  std::string Name() const;  // the last component of `below`
};

// The Windows path split at its drive's root (or the folder a test bound the letter to).
std::optional<AnchoredPath> ToAnchoredHostPath(std::u16string_view windows_path);

// Trusts the directory above the file: its parent directory is the root.
AnchoredPath AnchorAtParent(const std::string& host_path);

// True when the path (UTF-8) lies on a fixed, removable, RAM or optical drive: a process
// started from a network share or an unknown place is not the machine's own.
bool IsOnOwnDrive(std::string_view host_path);

// Creates the directory and every missing one between it and its root.
bool CreateDirectories(const AnchoredPath& dir);
// Walks to the directory without creating anything; false at a link or file on the way.
bool CheckDirectories(const AnchoredPath& dir);
// Replaces the file with one holding `contents`, making missing directories.
bool ReplaceFile(const AnchoredPath& file, std::string_view contents);
// The same with the contents of the regular file `source` (a link there is refused).
bool ReplaceFileWithCopy(const AnchoredPath& source, const AnchoredPath& target);
// Removes the file, link or directory with everything below it; a link is removed itself.
bool RemoveTree(const AnchoredPath& path);
// 16 hexadecimal digits from the system's random source, for names nobody can guess.
std::string RandomSuffix();

}  // namespace kivelo::platform
