// The POSIX side of the file functions: host paths anchored at a trusted directory. Shared
// between the POSIX sources of the platform layer; not part of its interface (callers use
// platform/files.h on Windows paths).
//
// The one way the installer creates directories and creates or replaces files on the host.
// It runs with administrator rights in folders that others may write to, so nothing here
// follows a symbolic link planted below a trusted root: a file is written to a new temporary
// file of an unpredictable name in the same folder (exclusive create, no following of links),
// flushed and renamed into place, so a link at the target is replaced, never written through;
// directories are opened and created one component at a time, and a link where a directory
// should be is a failure. Thread-safe; failures come with a diagnostic line on stderr.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kivelo::platform {

// A host path split at the point up to which it is trusted: `root` (an absolute directory,
// followed as it is: a drive's bound directory, the prefix) and `below` ('/'-separated
// components without "." or "..", empty for the root itself).
struct AnchoredPath {
  std::string root;
  std::string below;

  std::string Full() const;
  // The parent inside the same root; the root's own parent is not inside it (nullopt).
  std::optional<AnchoredPath> Parent() const;
  std::string Name() const;  // the last component of `below`
};

// The Windows path split at its drive's bound directory; nullopt where ToHostPath has none.
std::optional<AnchoredPath> ToAnchoredHostPath(std::u16string_view windows_path);

// Trusts the directory above the file: its parent directory is the root.
AnchoredPath AnchorAtParent(const std::string& host_path);

// Creates the directory and every missing one between it and its root (the root itself too,
// when missing). False when a component is not a directory (a link included) or cannot be
// made.
bool CreateDirectories(const AnchoredPath& dir);

// Replaces the file with one holding `contents`, creating missing parent directories as
// CreateDirectories does. The old file, or a link standing there, is replaced atomically. A
// regular file replaced passes on its mode and (when allowed) owner; a new one gets 0644 less
// the umask.
bool ReplaceFile(const AnchoredPath& file, std::string_view contents);

// The same with the contents of `source`, which is opened without following a link at its
// last component; the copy keeps the source's permission bits (never set-id bits).
bool ReplaceFileWithCopy(const AnchoredPath& source, const AnchoredPath& target);

// Closes the descriptor it holds.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The directory, opened from its root one component at a time (created where missing with
// `create`); a link or a file where a directory should be ends the walk with an invalid Fd and
// a diagnostic line.
Fd OpenDirectory(const AnchoredPath& dir, bool create);

// Writes every byte, going on after interruptions; false (errno set) at the first failure.
bool WriteAll(int fd, const char* data, size_t size);

// Removes the file, link or directory with everything below it. Nothing is followed: a link is
// removed itself, and a link on the way to the path is a failure. False when the path did not
// exist or not all of it could be removed.
bool RemoveTree(const AnchoredPath& path);

}  // namespace kivelo::platform
