// Host paths split at a trusted directory: the part of the file functions that both backends
// share (AnchoredPath's own members in anchored_files.cpp, the rest in each backend's sources).
// Internal to the platform layer; callers use platform/files.h.
//
// The installer runs with administrator rights in folders that others may write to, so nothing
// here follows a link planted below a trusted root: a file is written to a new file of an
// unpredictable name in the same folder and renamed into place, so a link at the target is
// replaced, never written through; a link or a file where a directory should be is a failure.
// Thread-safe; failures come with a diagnostic line on stderr.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo::platform {

// A host path split at the point up to which it is trusted: `root` (an absolute directory,
// followed as it is: a drive's root or bound directory, the prefix) and `below` ('/'-separated
// components without "." or "..", empty for the root itself).
struct AnchoredPath {
  std::string root;
  std::string below;

  std::string Full() const;
  // The parent inside the same root; the root's own parent is not inside it (nullopt).
  std::optional<AnchoredPath> Parent() const;
  std::string Name() const;                     // the last component of `below`
  std::vector<std::string> Components() const;  // those of `below`, in order
};

// The Windows path split at its drive's root or bound directory; nullopt where ToHostPath has
// none.
std::optional<AnchoredPath> ToAnchoredHostPath(std::u16string_view windows_path);

// Trusts the directory above the file: its parent directory is the root.
AnchoredPath AnchorAtParent(const std::string& host_path);

// Creates the directory and every missing one between it and its root (the root itself too,
// when missing). False when a component is not a directory (a link included) or cannot be
// made.
bool CreateDirectories(const AnchoredPath& dir);

// The same, the directory itself (when it has to be made) open to administrators and the
// system only: on Windows a protected DACL of Administrators and SYSTEM, inherited inside; on
// POSIX mode 0700, owned by this process's user. A directory already there is kept (on POSIX
// only one owned by this process's user, made 0700); a link there is a failure. Windows: held
// open without delete sharing until RemoveTree removes it.
bool CreatePrivateDirectory(const AnchoredPath& dir);

// Replaces the file with one holding `contents`, creating missing parent directories as
// CreateDirectories does. The old file, or a link standing there, is replaced atomically.
bool ReplaceFile(const AnchoredPath& file, std::string_view contents);

// The same with the contents of `source`, which is opened without following a link at its
// last component.
bool ReplaceFileWithCopy(const AnchoredPath& source, const AnchoredPath& target);

// Removes the file, link or directory with everything below it. Nothing is followed: a link is
// removed itself, and a link on the way to the path is a failure. False when the path did not
// exist or not all of it could be removed.
bool RemoveTree(const AnchoredPath& path);

}  // namespace kivelo::platform
